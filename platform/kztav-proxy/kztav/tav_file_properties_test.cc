/*
 * Builds a small tree of a file, a directory and links, then checks the same answers twice: by
 * full path, and by member name through an open directory descriptor.
 */
#include <kztav/tav_file_properties.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <string>

#include <gtest/gtest.h>
#include <kztav/tav_dir.h>

#include "test_files.h"

namespace {

TEST(TavFileProperties, FollowSymbolicLinks) {
  TempTree box;
  box.writeFile("script", "12345", 0754);
  box.mkdir("dir");
  box.symlink("dir", "to-dir");
  // The link itself exists, but it is followed, so its missing target decides and the expected
  // error is ENOENT.
  box.symlink("nowhere", "dangling");
  // Access time comes first, modification time second; they differ so that reading the wrong one
  // fails the check of p.modified.
  struct timeval times[2] = {{1000000000, 0}, {1234567890, 0}};
  ASSERT_EQ(0, utimes(box.path("script").c_str(), times));

  TavFileProperties p;
  ASSERT_EQ(0, tav_get_file_properties(box.path("script").c_str(), &p));
  EXPECT_TRUE(S_ISREG(p.mode));
  // The mask drops the file type bits, which st_mode holds in the same word.
  EXPECT_EQ(0754u, p.mode & 07777);
  EXPECT_EQ(5u, p.size);
  EXPECT_EQ(1234567890, p.modified);

  ASSERT_EQ(0, tav_get_file_properties(box.path("to-dir").c_str(), &p));
  EXPECT_TRUE(S_ISDIR(p.mode));

  struct Case {
    const char* what;
    std::string name;
    int error;
  } const cases[] = {
      {"dangling link", "dangling", ENOENT},
      {"missing", "missing", ENOENT},
      {"a file on the way", "script/x", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that the value checked below comes from this call, not from an earlier case.
    errno = 0;
    EXPECT_NE(0, tav_get_file_properties(box.path(c.name).c_str(), &p));
    EXPECT_EQ(c.error, errno);
  }

  // The same, reached through an open directory by the member's name.
  TavDir* dir = nullptr;
  ASSERT_EQ(0u, tav_opendir(box.root().c_str(), &dir));
  const int dirfd = tav_dirfd(dir);
  ASSERT_GE(dirfd, 0);
  ASSERT_EQ(0, tav_get_file_properties_at(dirfd, "script", &p));
  EXPECT_EQ(0754u, p.mode & 07777);
  EXPECT_EQ(5u, p.size);
  ASSERT_EQ(0, tav_get_file_properties_at(dirfd, "to-dir", &p));
  EXPECT_TRUE(S_ISDIR(p.mode));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    EXPECT_NE(0, tav_get_file_properties_at(dirfd, c.name.c_str(), &p));
    EXPECT_EQ(c.error, errno);
  }
  tav_closedir(dir);
  EXPECT_EQ(-1, tav_dirfd(nullptr));
}

}  // namespace
