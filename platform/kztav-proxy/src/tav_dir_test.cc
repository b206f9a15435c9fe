/*
 * Exercises directory listing and file properties against real entries made in a Sandbox, then
 * checks the message codes themselves. The directory tests cover the code for each kind of
 * failure, the names a full read yields and how null arguments are met. The property tests look
 * through symbolic links and expect a failed call to leave its reason in errno.
 */
#include <errno.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>
#include <kztav/kztav_proxy.h>

#include "sandbox.h"

namespace {

TEST(TavOpendir, FailuresHaveTheirOwnCodes) {
  Sandbox box;
  box.writeFile("file", "x");
  // Each link names the other, so resolving either never reaches a directory. The target comes
  // first and the link's own name second.
  box.symlink("loop-b", "loop-a");
  box.symlink("loop-a", "loop-b");
  // 300 bytes is more than the 255 that Linux allows for one path component.
  const std::string tooLong(300, 'n');
  struct Case {
    const char* what;
    std::string path;
    uint32_t code;
  } const cases[] = {
      {"missing", box.path("missing"), TAV_MSG_DIR_NOT_FOUND},
      {"empty path", "", TAV_MSG_DIR_NOT_FOUND},
      {"a file", box.path("file"), TAV_MSG_NOT_A_DIR},
      {"a file on the way", box.path("file/sub"), TAV_MSG_NOT_A_DIR},
      {"a loop of links", box.path("loop-a"), TAV_MSG_DIR_LOOP},
      {"a component too long", box.path(tooLong), TAV_MSG_DIR_NAME_TOO_LONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from a non-null pointer that is no TavDir, so the check for null below passes only if
    // the failing call itself cleared it.
    TavDir* dir = reinterpret_cast<TavDir*>(&box);  // must be reset
    EXPECT_EQ(c.code, tav_opendir(c.path.c_str(), &dir));
    EXPECT_EQ(nullptr, dir);
  }
  TavDir* dir = nullptr;
  EXPECT_EQ(TAV_MSG_DIR_NOT_FOUND, tav_opendir(nullptr, &dir));
}

TEST(TavOpendir, PermissionDenied) {
  // Permission bits do not stop root, so the open would succeed and the test would fail for no
  // fault of the code.
  if (geteuid() == 0) GTEST_SKIP() << "root opens any directory";
  Sandbox box;
  box.mkdir("locked", 0000);
  TavDir* dir = nullptr;
  EXPECT_EQ(TAV_MSG_DIR_ACCESS, tav_opendir(box.path("locked").c_str(), &dir));
  EXPECT_EQ(nullptr, dir);
}

TEST(TavReaddir, YieldsEveryNameOnce) {
  Sandbox box;
  std::set<std::string> expected = {".", "..", ".hidden", "sub"};
  box.writeFile("d/.hidden", "");
  box.mkdir("d/sub");
  for (int i = 0; i < 200; ++i) {
    const std::string name = "file-" + std::to_string(i);
    box.writeFile("d/" + name, "");
    expected.insert(name);
  }
  TavDir* dir = nullptr;
  ASSERT_EQ(0u, tav_opendir(box.path("d").c_str(), &dir));
  ASSERT_NE(nullptr, dir);
  // A multiset keeps repeats, so a name returned twice makes the comparison fail; a set would hide
  // it. 204 names are expected: the 200 files, ".hidden", "sub", "." and "..".
  std::multiset<std::string> seen;
  for (const char* name = tav_readdir(dir); name != nullptr;
       name = tav_readdir(dir))
    seen.insert(name);
  EXPECT_EQ(nullptr, tav_readdir(dir));  // stays at the end
  tav_closedir(dir);
  EXPECT_EQ(std::multiset<std::string>(expected.begin(), expected.end()), seen);
  // Null is accepted by both calls: closing does nothing harmful and reading reports the end.
  tav_closedir(nullptr);
  EXPECT_EQ(nullptr, tav_readdir(nullptr));
}

TEST(TavFileProperties, FollowSymbolicLinks) {
  Sandbox box;
  box.writeFile("script", "12345", 0754);
  box.mkdir("dir");
  box.symlink("dir", "to-dir");
  box.symlink("nowhere", "dangling");
  // utimes takes the access time first and the modification time second; they differ so that a
  // mix-up shows in p.modified.
  struct timeval times[2] = {{1000000000, 0}, {1234567890, 0}};
  ASSERT_EQ(0, utimes(box.path("script").c_str(), times));

  TavFileProperties p;
  ASSERT_EQ(0, tav_get_file_properties(box.path("script").c_str(), &p));
  EXPECT_TRUE(S_ISREG(p.mode));
  // The mask drops the file type bits, leaving the permission, set-id and sticky bits.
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
    // Cleared first, so that a value left by an earlier case cannot pass for this one's.
    errno = 0;
    EXPECT_NE(0, tav_get_file_properties(c.path.c_str(), &p));
    EXPECT_EQ(c.error, errno);
  }
}

TEST(TavMessageCodes, OwnFailuresTellThemselvesApartByLowByte) {
  // A process that ends with one of these codes shows only its low byte.
  const uint32_t codes[] = {
      TAV_MSG_STZ_NO_FILE,       TAV_MSG_STZ_ACCESS,
      TAV_MSG_STZ_OPEN,          TAV_MSG_STZ_READ,
      TAV_MSG_STZ_MEMORY,        TAV_MSG_STZ_STANZA_MISSING,
      TAV_MSG_STZ_ENTRY_MISSING, TAV_MSG_DIR_ACCESS,
      TAV_MSG_DIR_LOOP,          TAV_MSG_DIR_NAME_TOO_LONG,
      TAV_MSG_DIR_FAILED,        TAV_MSG_DIR_MEMORY,
      TAV_MSG_RESOLVE_FAILED,    TAV_MSG_RESOLVE_TIMEOUT,
      TAV_MSG_DIR_NOT_FOUND,     TAV_MSG_NOT_A_DIR,
  };
  // Seeded with low bytes that the listed codes must stay clear of. A code ending in 0x0C would
  // collide with 12, and one ending in 0x00 would look like success as an exit status.
  std::set<uint32_t> lowBytes = {0, 1, 2, 12};
  for (uint32_t code : codes) {
    SCOPED_TRACE(code);
    // insert reports false in second when the value is already there, so one pass finds clashes
    // with the seeds and between codes.
    EXPECT_TRUE(lowBytes.insert(code & 0xff).second);
  }
}

}  // namespace
