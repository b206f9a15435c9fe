/*
 * Exercises the directory walk against real temporary trees: how failed opens map to codes, and
 * that a walk yields the complete set of names. A last test needs no directory and compares the
 * message codes with each other. Each test that touches the file system builds its own TempTree,
 * so none depends on another's files.
 */
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>
#include <kztav/tav_dir.h>

#include "test_files.h"

namespace {

TEST(TavOpendir, FailuresHaveTheirOwnCodes) {
  TempTree box;
  box.writeFile("file", "x");
  // The two links name each other, so resolving either one never reaches a directory and opendir
  // fails with ELOOP.
  box.symlink("loop-b", "loop-a");
  box.symlink("loop-a", "loop-b");
  // Linux file systems commonly limit one component to 255 bytes, so 300 gives ENAMETOOLONG.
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
    TavDir* dir = reinterpret_cast<TavDir*>(&box);  // must be reset
    EXPECT_EQ(c.code, tav_opendir(c.path.c_str(), &dir));
    EXPECT_EQ(nullptr, dir);
  }
  // A null path is tried apart from the table, whose std::string paths cannot hold null.
  TavDir* dir = nullptr;
  EXPECT_EQ(TAV_MSG_DIR_NOT_FOUND, tav_opendir(nullptr, &dir));
}

TEST(TavOpendir, PermissionDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens any directory";
  TempTree box;
  box.mkdir("locked", 0000);
  TavDir* dir = nullptr;
  EXPECT_EQ(TAV_MSG_DIR_ACCESS, tav_opendir(box.path("locked").c_str(), &dir));
  EXPECT_EQ(nullptr, dir);
}

TEST(TavReaddir, YieldsEveryNameOnce) {
  TempTree box;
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
  // A multiset keeps repeats, so a name returned twice makes the comparison fail; a plain set
  // would hide it.
  std::multiset<std::string> seen;
  // Each insert copies the name before the next tav_readdir call, which may overwrite the text.
  for (const char* name = tav_readdir(dir); name != nullptr;
       name = tav_readdir(dir))
    seen.insert(name);
  EXPECT_EQ(nullptr, tav_readdir(dir));  // stays at the end
  tav_closedir(dir);
  EXPECT_EQ(std::multiset<std::string>(expected.begin(), expected.end()), seen);
  tav_closedir(nullptr);
  EXPECT_EQ(nullptr, tav_readdir(nullptr));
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
  // These low bytes count as taken from the start, so a code ending in one of them fails just like
  // two codes that share a byte.
  std::set<uint32_t> lowBytes = {0, 1, 2, 12};
  for (uint32_t code : codes) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(lowBytes.insert(code & 0xff).second);
  }
}

}  // namespace
