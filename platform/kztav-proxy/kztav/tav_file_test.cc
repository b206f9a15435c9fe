#include <kztav/tav_file.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kzsvc/kz_svc.h>

#include "tav_file_testing.h"
#include "test_files.h"

namespace {

TEST(TavOpenConfigFile, OnlyRegularFilesAreOpened) {
  // A reader that blocks on a FIFO or a device ends the test here rather
  // than hang it.
  alarm(20);
  TempTree box;
  box.writeFile("plain", "p\n");
  box.mkdir("dir");
  ASSERT_EQ(0, mkfifo(box.path("fifo").c_str(), 0644));
  box.symlink(box.path("loop"), "loop");
  box.symlink("plain", "link-to-plain");
  struct Case {
    const char* what;
    std::string path;
    int error;  // 0: opened
    const char* text;
  } const cases[] = {
      {"a regular file", box.path("plain"), 0, ""},
      {"a link to a regular file", box.path("link-to-plain"), 0, ""},
      {"missing", box.path("missing"), ENOENT, "No such file or directory"},
      {"a directory", box.path("dir"), EISDIR, "Is a directory"},
      {"a FIFO without a writer, which must not block", box.path("fifo"),
       TAV_ERROR_NOT_REGULAR, "not a regular file"},
      {"a device that never ends", "/dev/zero", TAV_ERROR_NOT_REGULAR,
       "not a regular file"},
      {"a loop of links", box.path("loop"), ELOOP,
       "Too many levels of symbolic links"},
      {"a path over 4096 characters", box.path(std::string(5000, 'n')),
       ENAMETOOLONG, "File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int error = 12345;
    const int fd = tav_open_config_file(c.path.c_str(), &error);
    EXPECT_EQ(c.error == 0, fd >= 0);
    if (fd >= 0) {
      EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
      close(fd);
    } else {
      EXPECT_EQ(c.error, error);
      EXPECT_STREQ(c.text, tav_open_error_text(error));
    }
  }
  alarm(0);
}

// A binary file given as a configuration holds a NUL byte on nearly every
// line: ten warnings say so, then the rest is ignored quietly. The library
// writes no record itself: the warnings go to the hook, or nowhere.
TEST(TavReportNulLine, TenWarningsPerFileAtMostThroughTheHook) {
  TempTree box;
  uint32_t status = 0;
  kz_svc_routing(("WARNING:FILE:" + box.path("test.log")).c_str(), &status);
  int reported = 0;
  tav_report_nul_line("/etc/binary.conf", 1, &reported);
  EXPECT_EQ("", box.readFile("test.log"));

  std::vector<std::string> told;
  {
    IgnoredLines hook;
    for (long line = 2; line <= 50; ++line)
      tav_report_nul_line("/etc/binary.conf", line, &reported);
    reported = 0;
    tav_report_nul_line(nullptr, 1L << 40, &reported);
    told = hook.told;
  }
  ASSERT_EQ(10u, told.size());
  EXPECT_EQ("/etc/binary.conf:2: it holds a NUL byte", told[0]);
  EXPECT_EQ(
      "/etc/binary.conf:10: it holds a NUL byte (further such lines of the "
      "file are ignored without a warning)",
      told[8]);
  EXPECT_EQ(":2147483647: it holds a NUL byte", told[9]);
  EXPECT_EQ("", box.readFile("test.log"));
}

}  // namespace
