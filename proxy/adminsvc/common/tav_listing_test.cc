#include "tav_listing.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST_F(ListingTest, MemberWhosePathExceedsTheLimitIsStillListed) {
  // The directory's own path fits the system's limit, the path of its
  // member would not: members are read relative to the open directory.
  std::string dir = "deep";
  while (box.path(dir).size() + 201 < 4000) dir += "/" + std::string(200, 'd');
  box.mkdir(dir);
  const std::string name(250, 'n');
  const int dirfd = open(box.path(dir).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirfd, 0);
  // Made and removed through the directory: no full path reaches it.
  close(openat(dirfd, name.c_str(), O_WRONLY | O_CREAT, 0644));
  for (auto display : {tav_apache_display_directory, tav_display_directory}) {
    uint32_t rc = 1;
    auto got = capture([&] { return display(box.path(dir).c_str()); }, &rc);
    EXPECT_EQ(0u, rc);
    EXPECT_EQ(std::vector<std::string>{fileLine(name)}, got);
  }
  EXPECT_EQ("", log());
  unlinkat(dirfd, name.c_str(), 0);
  close(dirfd);
}

TEST_F(ListingTest, VirtualDirectoryLineIsADirectory) {
  // Configured prefixes have no length limit; the longest is still a line.
  for (const std::string& name :
       {std::string("cgi-bin"), std::string(70000, 'v')}) {
    uint32_t rc = 0;
    auto got = capture(
        [&] {
          tav_print_virtual_directory(name.c_str());
          return 0u;
        },
        &rc);
    EXPECT_EQ(std::vector<std::string>{dirLine(name)}, got);
  }
}

// The local code page is settled once per process, so the listing under
// another locale runs in a child of its own.
TEST_F(ListingTest, NamesInALegacyCodePageAreConvertedToUtf8) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A Latin-1 locale of the test's own, compiled from the system's sources.
  const std::string locales = box.path("locales");
  box.mkdir("locales");
  const std::string make = "localedef -c -i POSIX -f ISO-8859-1 " + locales +
                           "/xx_XX.ISO-8859-1 >/dev/null 2>&1";
  if (system(make.c_str()) == -1 ||
      access((locales + "/xx_XX.ISO-8859-1/LC_CTYPE").c_str(), R_OK) != 0)
    GTEST_SKIP() << "no locale sources to build a Latin-1 locale from";
  box.writeFile("web/caf\xE9", "");
  box.writeFile("web/plain", "");
  EXPECT_EXIT(
      {
        setenv("LOCPATH", locales.c_str(), 1);
        setenv("LC_ALL", "xx_XX.ISO-8859-1", 1);
        uint32_t rc = 1;
        auto got = capture(
            [&] { return tav_display_directory(box.path("web").c_str()); },
            &rc);
        const bool ok =
            rc == 0 &&
            sorted(got) == sorted({fileLine("caf\xC3\xA9"), fileLine("plain")});
        // _exit: the C library keeps a copy of LOCPATH that a leak checker
        // at exit would report.
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ListingTest, LinesKeepTheirOrderAcrossCalls) {
  // Virtual lines, a directory walk of many lines and a single entry, each
  // on standard output when its call returns.
  for (int i = 0; i < 3000; ++i) box.writeFile("web/f" + std::to_string(i), "");
  uint32_t rc = 1;
  auto got = capture(
      [&] {
        tav_print_virtual_directory("first");
        EXPECT_EQ(0u, tav_display_directory(box.path("web").c_str()));
        tav_print_virtual_directory("between");
        return tav_display_file(box.path("web").c_str(), "f7");
      },
      &rc);
  EXPECT_EQ(0u, rc);
  ASSERT_EQ(3003u, got.size());
  EXPECT_EQ(dirLine("first"), got.front());
  EXPECT_EQ(dirLine("between"), got[3001]);
  EXPECT_EQ(fileLine("f7"), got.back());
}

}  // namespace
