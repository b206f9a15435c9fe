#include <kztav/tav_file_properties.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <string>

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

TEST(TavFileProperties, FollowSymbolicLinks) {
  TempTree box;
  box.writeFile("script", "12345", 0754);
  box.mkdir("dir");
  box.symlink("dir", "to-dir");
  box.symlink("nowhere", "dangling");
  struct timeval times[2] = {{1000000000, 0}, {1234567890, 0}};
  ASSERT_EQ(0, utimes(box.path("script").c_str(), times));

  TavFileProperties p;
  ASSERT_EQ(0, tav_get_file_properties(box.path("script").c_str(), &p));
  EXPECT_TRUE(S_ISREG(p.mode));
  EXPECT_EQ(0754u, p.mode & 07777);
  EXPECT_EQ(5u, p.size);
  EXPECT_EQ(1234567890, p.modified);

  ASSERT_EQ(0, tav_get_file_properties(box.path("to-dir").c_str(), &p));
  EXPECT_TRUE(S_ISDIR(p.mode));

  struct Case {
    const char* what;
    std::string path;
    int error;
  } const cases[] = {
      {"dangling link", box.path("dangling"), ENOENT},
      {"missing", box.path("missing"), ENOENT},
      {"a file on the way", box.path("script/x"), ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    EXPECT_NE(0, tav_get_file_properties(c.path.c_str(), &p));
    EXPECT_EQ(c.error, errno);
  }
}

}  // namespace
