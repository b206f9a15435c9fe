#include "tav_line_reader.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_file.h>

#include "tav_report.h"
#include "test_files.h"

namespace {

// Every line the reader hands out for `content`, each with its length.
std::vector<std::string> readAll(const std::string& content,
                                 const char* skipFirst = nullptr) {
  FILE* file = tmpfile();
  EXPECT_NE(nullptr, file);
  fwrite(content.data(), 1, content.size(), file);
  rewind(file);
  if (skipFirst != nullptr) {
    // The reader starts where the file stands.
    char head[64];
    EXPECT_NE(nullptr, fgets(head, sizeof head, file));
    EXPECT_STREQ(skipFirst, head);
  }
  std::vector<std::string> lines;
  TavLineReader reader(file);
  while (char* line = reader.next())
    lines.push_back(std::string(line, reader.length()));
  EXPECT_EQ(0u, reader.status());
  fclose(file);
  return lines;
}

TEST(LineReader, LineEndings) {
  const struct {
    const char* what;
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {}},
      {"LF and CRLF", "a\nb\r\n\nc", {"a", "b", "", "c"}},
      {"a CR is an ending before LF or at the end only",
       "a\rb\r\nc\r", {"a\rb", "c"}},
      {"a lone CR at the end", "a\n\r", {"a", ""}},
      {"a line holding a NUL is skipped", std::string("a\0b\nc\n\0", 7),
       {"c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.lines, readAll(c.content));
  }
  EXPECT_EQ((std::vector<std::string>{"b", "c"}), readAll("a\nb\nc\n", "a\n"));
}

// Lines that straddle the blocks the file is read in, and lines longer
// than a block, come out whole.
TEST(LineReader, LinesAcrossBlocksWhole) {
  std::vector<std::string> expected;
  std::string content;
  for (int i = 0; i < 5000; ++i) {
    // Lengths from 0 to 36, and CRLF endings now and then.
    std::string line(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26));
    expected.push_back(line);
    content += line + (i % 7 == 0 ? "\r\n" : "\n");
  }
  const std::string huge(100 * 1024, 'h');
  expected.push_back(huge);
  content += huge + "\r\n";
  expected.push_back("end");
  content += "end";
  EXPECT_EQ(expected, readAll(content));
}

TEST(LineReader, UnreadableFileFails) {
  FILE* dir = fopen("/", "r");
  ASSERT_NE(nullptr, dir);
  TavLineReader reader(dir);
  EXPECT_EQ(nullptr, reader.next());
  EXPECT_EQ(TAV_MSG_NOT_FOUND, reader.status());
  fclose(dir);
}

// What it says, and where, matters: the rules would otherwise see
// "ServerName ma" in "ServerName ma\0in". Skipped lines keep their numbers.
TEST(LineReader, LineHoldingANulByteIsSkippedWithAWarning) {
  TempTree tree;
  tav_take_platform_reports();
  uint32_t status = 0;
  kz_svc_routing(("WARNING:FILE:" + tree.path("test.log")).c_str(), &status);
  const char kText[] =
      "ServerName a\nServerName ma\0in\nDocumentRoot /srv\n\0\n";
  tree.writeFile("httpd.conf", std::string(kText, sizeof kText - 1));
  TavLineReader reader;
  ASSERT_TRUE(reader.open(tree.path("httpd.conf").c_str()));
  std::vector<std::string> lines;
  while (const char* line = reader.next())
    lines.push_back(std::to_string(reader.lineNumber()) + ":" + line);
  EXPECT_EQ((std::vector<std::string>{"1:ServerName a", "3:DocumentRoot /srv"}),
            lines);
  EXPECT_EQ(0u, reader.status());
  const std::vector<std::string> log = ::lines(tree.readFile("test.log"));
  ASSERT_EQ(2u, log.size()) << tree.readFile("test.log");
  for (int i = 0; i < 2; ++i) {
    const std::string where = "\"" + tree.path("httpd.conf") + "\", line " +
                              (i == 0 ? "2" : "4") + ", is ignored: ";
    EXPECT_NE(std::string::npos, log[i].find(" WARNING 0x35f02050 "))
        << log[i];
    EXPECT_NE(std::string::npos, log[i].find(where + "it holds a NUL byte."))
        << log[i];
  }
}

// A file that cannot be opened (tav_open_config_file says which ones) says
// why, and reads as an empty one; the reader then opens the next file.
TEST(LineReader, FileThatCannotBeOpenedSaysWhyAndReadsAsEmpty) {
  alarm(20);  // a reader that blocks on the FIFO fails here, not hangs
  TempTree tree;
  tree.writeFile("plain", "p\n");
  tree.mkdir("dir");
  ASSERT_EQ(0, mkfifo(tree.path("fifo").c_str(), 0644));
  struct Case {
    std::string path;
    const char* failure;
  } const cases[] = {
      {tree.path("missing"), "No such file or directory"},
      {tree.path("dir"), "Is a directory"},
      {tree.path("fifo"), "not a regular file"},
  };
  TavLineReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(reader.open(c.path.c_str()));
    EXPECT_STREQ(c.failure, reader.failure());
    EXPECT_EQ(TAV_MSG_NOT_FOUND, reader.status());
    EXPECT_EQ(nullptr, reader.next());
    ASSERT_TRUE(reader.open(tree.path("plain").c_str()));
    EXPECT_EQ(0, reader.error());
    EXPECT_STREQ(tree.path("plain").c_str(), reader.path());
    EXPECT_STREQ("p", reader.next());
    EXPECT_EQ(1, reader.lineNumber());
  }
  alarm(0);
}

// The one rule for a failure to open or read a configuration file: the
// file's own, or the run's resources, which fail any run.
TEST(LineReader, WhoseFailureItIs) {
  const struct {
    int error;
    bool own;
    uint32_t result;
  } cases[] = {
      {ENOENT, true, TAV_MSG_NOT_FOUND},
      {EACCES, true, TAV_MSG_NOT_FOUND},
      {EISDIR, true, TAV_MSG_NOT_FOUND},
      {ELOOP, true, TAV_MSG_NOT_FOUND},
      {TAV_ERROR_NOT_REGULAR, true, TAV_MSG_NOT_FOUND},
      {EIO, true, TAV_MSG_NOT_FOUND},
      {EMFILE, false, TAV_MSG_NOT_FOUND},
      {ENFILE, false, TAV_MSG_NOT_FOUND},
      {ENOMEM, false, TAV_MSG_NO_MEMORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(c.own, tav_file_failure_is_own(c.error));
    EXPECT_EQ(c.result, tav_file_failure_result(c.error));
  }
  char text[64];
  EXPECT_STREQ("Input/output error after line 12",
               tav_file_failure_text(EIO, true, 12, text, sizeof text));
  EXPECT_STREQ("Input/output error",
               tav_file_failure_text(EIO, true, 0, text, sizeof text));
  EXPECT_STREQ("not a regular file",
               tav_file_failure_text(TAV_ERROR_NOT_REGULAR, false, 3, text,
                                     sizeof text));
}

// A regular file that opens and whose reading fails: /proc/self/mem, read
// from its start, fails with EIO at once. Line by line or read through,
// the failure is the file's, and says so.
TEST(LineReader, ReadingThatFails) {
  for (bool through : {false, true}) {
    SCOPED_TRACE(through ? "read through" : "line by line");
    TavLineReader reader;
    ASSERT_TRUE(reader.open("/proc/self/mem"));
    if (through) {
      EXPECT_FALSE(reader.readThrough());
    } else {
      EXPECT_EQ(nullptr, reader.next());
    }
    EXPECT_EQ(TAV_MSG_NOT_FOUND, reader.status());
    EXPECT_TRUE(reader.fileFailed());
    EXPECT_TRUE(reader.failureIsOwn());
    EXPECT_STREQ("Input/output error", reader.failure());
  }
  // Read through, a file's lines still come from its start.
  TempTree tree;
  tree.writeFile("two", "a\nb\n");
  TavLineReader reader;
  ASSERT_TRUE(reader.open(tree.path("two").c_str()));
  ASSERT_TRUE(reader.readThrough());
  EXPECT_STREQ("a", reader.next());
  EXPECT_STREQ("b", reader.next());
  EXPECT_EQ(nullptr, reader.next());
  EXPECT_EQ(0u, reader.status());
  EXPECT_FALSE(reader.fileFailed());
}

}  // namespace
