#include "kz_text.h"

#include <string>

#include <gtest/gtest.h>

#include <kzsvc/kz_text_rules.h>

namespace {

std::string escaped(const std::string& text) {
  char buffer[256];
  KzTextBuffer out(buffer, sizeof buffer);
  out.appendEscaped(text.c_str());
  EXPECT_FALSE(out.truncated());
  return std::string(out.data(), out.size());
}

// The one rule by which log records, messages and --servers show text from
// outside: what passes as it is, and what each other byte becomes.
TEST(TextRules, EscapesWhatCouldBreakALineOrDriveATerminal) {
  // clang-format off
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  } const cases[] = {
      {"printable ASCII", "/srv/www shop:8080", "/srv/www shop:8080"},
      {"line breaks, tab, backslash", "a\nb\rc\td\\e", "a\\nb\\rc\\td\\\\e"},
      {"other C0 controls and DEL", "\x01x\x1b[31m\x7f", "\\x01x\\x1b[31m\\x7f"},
      // C1 controls as UTF-8: both bytes, so none reaches a terminal.
      {"the CSI", "a\xc2\x9b" "31m", "a\\xc2\\x9b31m"},
      {"U+0080 and U+009F", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
      {"U+00A0, the first character past them", "\xc2\xa0", "\xc2\xa0"},
      {"two-, three- and four-byte characters",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // Bytes of no valid sequence, each on its own.
      {"a raw C1 byte", "a\x9b" "b", "a\\x9bb"},
      {"Latin-1", "caf\xe9", "caf\\xe9"},
      {"a sequence cut short by the end", "\xe2\x82", "\\xe2\\x82"},
      {"a sequence cut short by ASCII", "\xe2\x82" "a", "\\xe2\\x82a"},
      {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
      {"a UTF-16 surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"bytes no sequence starts with", "\xfe\xff", "\\xfe\\xff"},
      {"nothing", "", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.shown, escaped(c.text));
  }
}

// A text cut to fit keeps whole characters and whole escapes.
TEST(TextRules, ACutTextEndsOnACharacter) {
  char buffer[8];
  KzTextBuffer out(buffer, sizeof buffer);
  out.appendEscaped("ab\xe2\x82\xac\xe2\x82\xac");
  EXPECT_TRUE(out.truncated());
  EXPECT_EQ("ab\xe2\x82\xac", std::string(out.data(), out.size()));
  KzTextBuffer escapes(buffer, sizeof buffer);
  escapes.appendEscaped("abcd\x01");
  EXPECT_TRUE(escapes.truncated());
  EXPECT_EQ("abcd", std::string(escapes.data(), escapes.size()));
}

}  // namespace
