/*
 * Checks the splitter on literal texts in three ways: by the values of all words, by whether a
 * quote was closed, and by a length shorter than the text. The first way runs through a helper
 * that loops until no word is left and brackets each value, so an empty word shows as [] and no
 * word at all as an empty string.
 */
#include "apache_word.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// The values of every word of `text`, each in brackets.
std::string words(const char* text) {
  const char* cursor = text;
  size_t remaining = strlen(text);
  std::string out;
  TavApacheWord word;
  while (tav_apache_next_word(&cursor, &remaining, &word)) {
    TavByteBuffer value;
    EXPECT_TRUE(tav_apache_word_value(word, &value));
    out +=
        "[" +
        std::string(value.data() != nullptr ? value.data() : "", value.size()) +
        "]";
  }
  // The call that finds no word must also use up trailing white space, as for the text of two
  // blanks.
  EXPECT_EQ(0u, remaining);
  return out;
}

// As the server's Define showed them (apache2 -D DUMP_RUN_CFG).
TEST(ApacheWord, SplitsAsTheServerSplitsArguments) {
  // The C++ literals double each backslash once more: eight before a closing quote are four in the
  // text and two in the value.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a b\tc", "[a][b][c]"},     {"  ", ""},
      {"'a b'", "[a b]"},          {"\"a\\\"b\"", "[a\"b]"},
      {"'a\\'b'", "[a'b]"},        {"\"a\\b\"", "[a\\b]"},
      {"\"a\\\\b\"", "[a\\b]"},    {"\"a\\\\\\\\\"", "[a\\\\]"},
      {"\"a\\\\\" b", "[a\\][b]"}, {"a\\\\b", "[a\\b]"},
      {"'a\"b'", "[a\"b]"},        {"a\"b", "[a\"b]"},
      {"\"a b\"c", "[a b][c]"},    {"\"unclosed x", "[unclosed x]"},
      {"a\\ b", "[a\\][b]"},       {"\"\" x", "[][x]"},
      // Every white space of the C library separates.
      {"a\vb\fc\r\nd", "[a][b][c][d]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, words(c.text));
  }
}

TEST(ApacheWord, TellsAQuoteNeverClosed) {
  // In the last text the backslash escapes the only other quote, so nothing closes the word.
  struct Case {
    const char* text;
    bool closed;
  } cases[] = {
      {"plain", true},   {"\"a b\"", true}, {"'a'", true},
      {"\"a b", false}, {"'a", false},    {"\"a\\\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* cursor = c.text;
    size_t remaining = strlen(c.text);
    TavApacheWord word;
    ASSERT_TRUE(tav_apache_next_word(&cursor, &remaining, &word));
    EXPECT_EQ(c.closed, word.closed);
  }
}

TEST(ApacheWord, ReadsNoFurtherThanTheLengthGiven) {
  const char* text = "one two";
  const char* cursor = text;
  size_t remaining = 5;  // "one t"
  TavApacheWord word;
  ASSERT_TRUE(tav_apache_next_word(&cursor, &remaining, &word));
  // Two characters are left here, the space and "t"; the rest of "two" lies past the length.
  ASSERT_TRUE(tav_apache_next_word(&cursor, &remaining, &word));
  EXPECT_EQ("t", std::string(word.text.text, word.text.length));
  EXPECT_FALSE(tav_apache_next_word(&cursor, &remaining, &word));
}

}  // namespace
