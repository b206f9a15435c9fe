#include "tav_listing.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>

#include "sandbox.h"

namespace {

// Runs a listing call with standard output captured and the log routed
// into the temporary tree; gives back the printed lines.
class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uint32_t status = 0;
    kz_svc_routing(("FATAL:FILE:" + box.path("test.log")).c_str(), &status);
    kz_svc_routing("ERROR:GOESTO:FATAL", &status);
  }

  template <class F>
  std::vector<std::string> capture(F call, uint32_t* result) {
    StreamCapture out(stdout);
    *result = call();
    return lines(out.text());
  }

  std::string log() const { return box.readFile("test.log"); }

  TempTree box;
};

TEST_F(ListingTest, DirectoryGivesOneLinePerVisibleEntryWithItsKind) {
  box.mkdir("web/sub");
  box.writeFile("web/plain.txt", "x", 0644);
  box.writeFile("web/run.sh", "x", 0700);
  box.writeFile("web/group-exec", "x", 0655);  // only the owner's bit counts
  box.writeFile("web/.hidden", "x");
  box.mkdir("web/.git");
  box.symlink("sub", "web/link-to-dir");
  box.symlink("missing-target", "web/dangling");  // gone: left out silently
  for (auto display : {tav_apache_display_directory, tav_display_directory}) {
    uint32_t rc = 1;
    auto got = capture([&] { return display(box.path("web").c_str()); }, &rc);
    EXPECT_EQ(0u, rc);
    EXPECT_EQ(
        sorted({fileLine("group-exec"), dirLine("link-to-dir"),
                fileLine("plain.txt"), execLine("run.sh"), dirLine("sub")}),
        sorted(got));
  }
  EXPECT_EQ("", log());
}

TEST_F(ListingTest, OnlyDotNamesPrintNothing) {
  box.writeFile("web/.a", "");
  box.mkdir("web/..b");
  uint32_t rc = 1;
  EXPECT_TRUE(
      capture([&] { return tav_display_directory(box.path("web").c_str()); },
              &rc)
          .empty());
  EXPECT_EQ(0u, rc);
}

TEST_F(ListingTest, OneEntryIsShownUnderItsBaseName) {
  box.mkdir("web/docs");
  box.writeFile("web/docs/a.sh", "x", 0744);
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {box.path("web/docs"), dirLine("docs")},
      {box.path("web/docs/"), dirLine("docs")},
      {box.path("web/docs/a.sh"), execLine("a.sh")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (auto display : {tav_apache_display_file, tav_display_file}) {
      uint32_t rc = 1;
      auto got = capture([&] { return display(c.path.c_str(), nullptr); }, &rc);
      EXPECT_EQ(0u, rc);
      EXPECT_EQ(std::vector<std::string>{c.expected}, got);
    }
  }
}

TEST_F(ListingTest, MissingPathsFailSilently) {
  const std::string missing = box.path("nowhere");
  box.writeFile("file.txt", "x");
  const std::string notDir = box.path("file.txt");
  uint32_t rc = 0;
  EXPECT_TRUE(
      capture([&] { return tav_apache_display_directory(missing.c_str()); },
              &rc)
          .empty());
  EXPECT_EQ(TAV_MSG_NOT_FOUND, rc);
  EXPECT_TRUE(
      capture([&] { return tav_display_directory(notDir.c_str()); }, &rc)
          .empty());
  EXPECT_EQ(TAV_MSG_NOT_FOUND, rc);
  EXPECT_TRUE(
      capture([&] { return tav_display_file(missing.c_str(), nullptr); }, &rc)
          .empty());
  EXPECT_EQ(TAV_MSG_NOT_FOUND, rc);
  EXPECT_EQ("", log());
}

TEST_F(ListingTest, UnreadableEntryIsLoggedAndSkipped) {
  box.writeFile("web/ok.txt", "x");
  box.symlink("loop", "web/loop");  // stat fails with ELOOP, not ENOENT
  uint32_t rc = 1;
  auto got = capture(
      [&] { return tav_display_directory(box.path("web").c_str()); }, &rc);
  EXPECT_EQ(0u, rc);  // a failed member never fails the walk
  EXPECT_EQ(std::vector<std::string>{fileLine("ok.txt")}, got);
  const std::string record = log();
  EXPECT_NE(std::string::npos, record.find("35f02005")) << record;
  EXPECT_NE(std::string::npos, record.find(box.path("web/loop"))) << record;
}

TEST_F(ListingTest, DirectoryThatCannotBeOpenedIsLogged) {
  box.symlink("loop", "loop");  // opendir fails with ELOOP
  uint32_t rc = 0;
  EXPECT_TRUE(capture(
                  [&] {
                    return tav_apache_display_directory(
                        box.path("loop").c_str());
                  },
                  &rc)
                  .empty());
  EXPECT_EQ(TAV_MSG_NOT_FOUND, rc);
  EXPECT_NE(std::string::npos, log().find("35e1e0e7")) << log();
}

TEST_F(ListingTest, VirtualDirectoryLineIsADirectory) {
  uint32_t rc = 0;
  auto got = capture(
      [&] {
        tav_print_virtual_directory("cgi-bin");
        return 0u;
      },
      &rc);
  EXPECT_EQ(std::vector<std::string>{dirLine("cgi-bin")}, got);
}

}  // namespace
