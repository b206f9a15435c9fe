#include "tav_line_reader.h"

#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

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
      {"a NUL stays in the line", std::string("a\0b\nc", 5),
       {std::string("a\0b", 3), "c"}},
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

}  // namespace
