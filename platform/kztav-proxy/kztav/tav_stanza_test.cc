/*
 * Writes small stanza files into a temporary tree and checks what opening them and moving through
 * them reports. The parsing and NUL-byte tests go through a helper that runs one whole cycle of
 * open, stanza move, entry move and close, and folds the outcome into a string, so a mismatch
 * shows at once which step differed. The status test instead keeps one file open over several
 * moves, because it is about what one move leaves for the next. The remaining tests cover failed
 * opens, where the status code and the reason text are the whole result.
 */
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <kztav/tav_stanza.h>

#include "tav_file_testing.h"
#include "test_files.h"

namespace {

using namespace std::string_literals;

// What a lookup of stanza/key in a file gives, in one printable form:
// "value=<text>", "no-stanza" or "no-entry", with a note when the record
// disagrees with itself.
std::string lookup(const std::string& path, const char* stanza,
                   const char* key) {
  uint32_t status = 0;
  TavStzFile* file = tavStzFileOpen(path.c_str(), 1, &status);
  if (file == nullptr) return "open-failed";
  std::string result;
  // The stanza move has to come first: the entry move searches the current stanza and finds
  // nothing while none is selected.
  if (!tavStzMoveStanza(file, stanza)) {
    result = file->status == TAV_MSG_STZ_STANZA_MISSING
                 ? "no-stanza"
                 : "no-stanza/bad-status";
  } else if (!tavStzMoveEntryInStanza(file, key)) {
    result = file->status == TAV_MSG_STZ_ENTRY_MISSING ? "no-entry"
                                                       : "no-entry/bad-status";
    // A failed entry move must clear both members, or a caller that skips the return value would
    // read the previous entry.
    if (file->entry != nullptr || file->value != nullptr) result += "/stale";
  } else if (file->entry == nullptr || file->value == nullptr) {
    result = "found-without-value";
  } else {
    // The text is copied because `value` points into the entry's own block, which closing the file
    // frees.
    result = "value=" + std::string(file->value);
    if (file->status != 0) result += "/bad-status";
  }
  tavStzFileClose(file);
  return result;
}

TEST(TavStanzaFile, ReadsEntriesAsWritten) {
  // Far longer than any usual line buffer, so the case fails if a line is read in fixed-size
  // pieces.
  const std::string longValue(100000, 'v');
  // If the line were split inside the run of x, its remainder could parse as an entry of its own
  // and, standing before "k = good", would win as the first match.
  const std::string longComment = "#" + std::string(300, 'x') + " k = bad";
  struct Case {
    const char* what;
    std::string content;
    const char* stanza;
    const char* key;
    // Contents are std::string, and literals with a NUL byte carry the s suffix; a plain C string
    // would end at the NUL and the file would lose the rest.
    std::string expected;
  } const cases[] = {
      {"plain", "[tavconfig]\ninstall-dir = /usr/local/apache2\n", "tavconfig",
       "install-dir", "value=/usr/local/apache2"},
      {"comments of both kinds, also indented",
       "# c\n; c\n[s]\n  # k = hash\n\t; k = semicolon\nk = yes\n", "s", "k",
       "value=yes"},
      {"white space trimmed around names, keys and values",
       "  [ s ]  \n\t key \t=\t  v a l  \t\n", "s", "key", "value=v a l"},
      {"nothing after '=' is an empty value", "[s]\nk =\n", "s", "k", "value="},
      {"only blanks after '='", "[s]\nk =  \t\r\n", "s", "k", "value="},
      {"CRLF line endings", "[s]\r\nk = v\r\n", "s", "k", "value=v"},
      {"no newline at the end", "[s]\nk = v", "s", "k", "value=v"},
      {"'=' inside the value stays", "[s]\nk = a=b\n", "s", "k", "value=a=b"},
      {"'#' inside the value stays", "[s]\nk = /a#b\n", "s", "k", "value=/a#b"},
      {"a long line is one line", "[s]\nk = " + longValue + "\n", "s", "k",
       "value=" + longValue},
      {"a long comment never turns into an entry",
       "[s]\n" + longComment + "\nk = good\n", "s", "k", "value=good"},
      {"stanza names are case-sensitive", "[S]\nk = v\n", "s", "k",
       "no-stanza"},
      {"keys are case-sensitive", "[s]\nK = v\n", "s", "k", "no-entry"},
      {"the first stanza and the first entry of a name count",
       "[s]\nk = 1\nk = 2\n[s]\nk = 3\n", "s", "k", "value=1"},
      {"entries before the first header belong to no stanza", "k = top\n[s]\n",
       "s", "k", "no-entry"},
      {"malformed lines are skipped", "[s]\njunk line\n[broken\nk = v\n", "s",
       "k", "value=v"},
      {"an entry of another stanza is not found", "[a]\nk = 1\n[b]\nj = 2\n",
       "b", "k", "no-entry"},
      {"an empty key is no entry", "[s]\n = v\n", "s", "", "no-entry"},
      {"empty file", "", "s", "k", "no-stanza"},
      // A NUL byte would cut the key or value short where the caller reads
      // it as a C string; the whole line is ignored instead.
      {"a key holding a NUL byte is no entry", "[s]\ninstall-dir\0junk = /x\n"s,
       "s", "install-dir", "no-entry"},
      {"a value holding a NUL byte is no entry", "[s]\nk = /a\0 \nk = /b\n"s,
       "s", "k", "value=/b"},
      {"a header holding a NUL byte is no header", "[s\0x]\nk = v\n"s, "s", "k",
       "no-stanza"},
  };
  TempTree box;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "f" + std::to_string(n++) + ".conf";
    box.writeFile(name, c.content);
    EXPECT_EQ(c.expected, lookup(box.path(name), c.stanza, c.key));
  }
}

TEST(TavStanzaFile, StatusFollowsTheLastMove) {
  TempTree box;
  box.writeFile("q.conf", "[a]\nk = 1\n[b]\nj = 2\n");
  // Starts at 1 so that the check for 0 below proves a successful open writes the status.
  uint32_t status = 1;
  TavStzFile* file = tavStzFileOpen(box.path("q.conf").c_str(), 1, &status);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(0u, status);
  EXPECT_EQ(0u, file->status);
  EXPECT_EQ(nullptr, file->entry);

  ASSERT_TRUE(tavStzMoveStanza(file, "a"));
  ASSERT_TRUE(tavStzMoveEntryInStanza(file, "k"));
  // A failed stanza move leaves no stanza behind: the next entry move
  // must not find "k" in the stanza that was current before.
  EXPECT_FALSE(tavStzMoveStanza(file, "missing"));
  EXPECT_EQ(TAV_MSG_STZ_STANZA_MISSING, file->status);
  EXPECT_EQ(nullptr, file->entry);
  EXPECT_EQ(nullptr, file->value);
  EXPECT_FALSE(tavStzMoveEntryInStanza(file, "k"));
  EXPECT_EQ(TAV_MSG_STZ_ENTRY_MISSING, file->status);

  // The status is TAV_MSG_STZ_ENTRY_MISSING at this point, so the 0 expected next shows that a
  // successful move resets it.
  ASSERT_TRUE(tavStzMoveStanza(file, "b"));
  EXPECT_EQ(0u, file->status);
  ASSERT_TRUE(tavStzMoveEntryInStanza(file, "j"));
  EXPECT_STREQ("2", file->value);
  tavStzFileClose(file);
  // Closing null is a no-op, so callers may close without checking whether the open succeeded.
  tavStzFileClose(nullptr);
}

TEST(TavStanzaFile, OpenFailuresHaveTheirOwnCodes) {
  TempTree box;
  box.writeFile("plain", "[s]\n");
  box.mkdir("dir");
  // Nothing ever writes to the FIFO, so a plain blocking open for reading would hang the test
  // here.
  ASSERT_EQ(0, mkfifo(box.path("fifo").c_str(), 0644));
  struct Case {
    const char* what;
    std::string path;
    uint32_t code;
  } const cases[] = {
      {"missing file", box.path("missing.conf"), TAV_MSG_STZ_NO_FILE},
      {"missing directory on the way", box.path("nodir/q.conf"),
       TAV_MSG_STZ_NO_FILE},
      {"a file on the way", box.path("plain/q.conf"), TAV_MSG_STZ_NO_FILE},
      {"a directory", box.path("dir"), TAV_MSG_STZ_OPEN},
      {"a FIFO, which must not block", box.path("fifo"), TAV_MSG_STZ_OPEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t status = 0;
    EXPECT_EQ(nullptr, tavStzFileOpen(c.path.c_str(), 1, &status));
    EXPECT_EQ(c.code, status);
  }
  // The file exists and is readable by its owner, which leaves the mode as the cause: anything but
  // 1 is refused before the path is opened.
  uint32_t status = 0;
  EXPECT_EQ(nullptr, tavStzFileOpen(box.path("plain").c_str(), 2, &status));
  EXPECT_EQ(TAV_MSG_STZ_OPEN, status);
}

TEST(TavStanzaFile, LineHoldingANulByteIsReportedWithFileAndLine) {
  TempTree box;
  // Stands ahead of the lookup because the warning is raised while the file is being read, during
  // the open.
  IgnoredLines hook;
  box.writeFile("q.conf", "# c\n[tavconfig]\ninstall-dir = /a\0b\n"s);
  EXPECT_EQ("no-entry", lookup(box.path("q.conf"), "tavconfig", "install-dir"));
  EXPECT_EQ(
      std::vector<std::string>{box.path("q.conf") + ":3: it holds a NUL byte"},
      hook.told);
}

TEST(TavStanzaFile, OpenFailureReasonsAreShortTexts) {
  TempTree box;
  box.mkdir("dir");
  ASSERT_EQ(0, mkfifo(box.path("fifo").c_str(), 0644));
  struct Case {
    std::string path;
    const char* reason;
  } const cases[] = {
      {box.path("missing"), "No such file or directory"},
      {box.path("dir"), "Is a directory"},
      {box.path("fifo"), "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    uint32_t status = 0;
    const char* reason = nullptr;
    EXPECT_EQ(nullptr,
              tavStzFileOpenWithReason(c.path.c_str(), 1, &status, &reason));
    EXPECT_STREQ(c.reason, reason);
  }
}

TEST(TavStanzaFile, PermissionDeniedIsToldApartFromMissing) {
  // Root bypasses the permission bits, so the open below would succeed and the test would fail for
  // no fault of the code.
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  TempTree box;
  box.writeFile("locked.conf", "[s]\nk = v\n", 0000);
  uint32_t status = 0;
  EXPECT_EQ(nullptr,
            tavStzFileOpen(box.path("locked.conf").c_str(), 1, &status));
  EXPECT_EQ(TAV_MSG_STZ_ACCESS, status);
}

}  // namespace
