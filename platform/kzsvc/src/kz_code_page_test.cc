#include <kzsvc/kz_svc.h>

#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>
#include <string.h>

#include <string>

#include "kz_svc_testing.h"

namespace {

class CodePageTest : public ::testing::Test {
 protected:
  void SetUp() override { kz_svc_reset_for_tests(); }
  void TearDown() override { kz_svc_reset_for_tests(); }
};

// Offset of a search result in its text, -1 for null.
long offsetIn(const char* text, const char* found) {
  return found != nullptr ? found - text : -1;
}

TEST_F(CodePageTest, SameNameGivesSameNumber) {
  EXPECT_STREQ(kz_code_page_name(1), "UTF-8");
  const char* utf8Names[] = {"UTF-8", "utf-8", "UTF8", "utf8", "", nullptr};
  for (const char* utf8 : utf8Names) {
    EXPECT_EQ(kz_code_page_register(utf8), 1) << (utf8 ? utf8 : "(null)");
  }
  int latin = kz_code_page_register("ISO-8859-1");
  int sjis = kz_code_page_register("SHIFT_JIS");
  EXPECT_GT(latin, 1);
  EXPECT_GT(sjis, 1);
  EXPECT_NE(latin, sjis);
  EXPECT_EQ(kz_code_page_register("iso-8859-1"), latin);
  EXPECT_EQ(kz_code_page_register("Shift_JIS"), sjis);
  EXPECT_STREQ(kz_code_page_name(latin), "ISO-8859-1");
  EXPECT_STREQ(kz_code_page_name(sjis), "SHIFT_JIS");
  EXPECT_EQ(kz_code_page_name(0), nullptr);
  EXPECT_EQ(kz_code_page_name(-1), nullptr);
  EXPECT_EQ(kz_code_page_name(sjis + 1), nullptr);
}

TEST_F(CodePageTest, TableIsBoundedAndKeepsWhatItHas) {
  int first = kz_code_page_register("CP1");
  int last = first;
  for (int i = 2; i <= 100; ++i) {
    std::string name = "CP" + std::to_string(i);
    int number = kz_code_page_register(name.c_str());
    if (number == 0) break;
    EXPECT_EQ(number, last + 1);
    last = number;
  }
  EXPECT_LT(last, 100);
  EXPECT_EQ(kz_code_page_register("CP1000"), 0);   // full
  EXPECT_EQ(kz_code_page_register("CP1"), first);  // still known
  EXPECT_EQ(kz_code_page_register("UTF-8"), 1);
  EXPECT_EQ(kz_code_page_register(std::string(64, 'X').c_str()), 0);
  // Number 0 searches as bytes.
  const char* text = "a/b/c";
  EXPECT_EQ(offsetIn(text, lox_strrchr(0, text, '/')), 3);
}

struct SearchCase {
  const char* text;
  const char* pattern;
  long strstrAt;  // -1: not found
  char ch;
  long strrchrAt;
};

// UTF-8 and codesets whose multibyte bytes are never ASCII: plain bytes.
const SearchCase kByteCases[] = {
    {"DocumentRoot /srv", "DocumentRoot ", 0, '/', 13},
    {"  Alias /icons/ /usr/share/icons/", "Alias ", 2, '/', 32},
    {"no match here", "Alias", -1, '/', -1},
    {"short", "much longer pattern", -1, 't', 4},
    {"aaab", "aab", 1, 'a', 2},
    {"", "x", -1, 'x', -1},
    {"text", "", 0, 't', 3},
    // UTF-8 "\xc3\xa9" (é) and "\xe2\x82\xac" (€) around the match.
    {"caf\xc3\xa9/\xe2\x82\xac/x", "\xe2\x82\xac/", 6, '/', 9},
};

TEST_F(CodePageTest, ByteSearchCodePages) {
  int codePages[] = {1, kz_code_page_register("ISO-8859-1"),
                     kz_code_page_register("EUC-JP"), 999};
  for (int cp : codePages) {
    EXPECT_TRUE(lox_byte_search_exact(cp)) << cp;
    for (const SearchCase& c : kByteCases) {
      SCOPED_TRACE(testing::Message() << "cp " << cp << " text " << c.text);
      EXPECT_EQ(offsetIn(c.text, lox_strstr(cp, c.text, c.pattern)),
                c.strstrAt);
      EXPECT_EQ(offsetIn(c.text, lox_strrchr(cp, c.text, c.ch)), c.strrchrAt);
      EXPECT_EQ(offsetIn(c.text, lox_strrchr(cp, c.text, '\0')),
                static_cast<long>(strlen(c.text)));
    }
  }
  EXPECT_EQ(lox_strstr(1, nullptr, "x"), nullptr);
  EXPECT_EQ(lox_strstr(1, "x", nullptr), nullptr);
  EXPECT_EQ(lox_strrchr(1, nullptr, 'x'), nullptr);
}

// Codesets in which the second byte of a character may be an ASCII value,
// with locale names that commonly provide them and texts where a byte
// search would match inside a character.
struct WalkCase {
  const char* locales[4];
  const char* wide;  // one character whose second byte is '\\' (0x5c)
};
// clang-format off
const WalkCase kWalkCodesets[] = {
    // Shift_JIS 0x955C, Big5 0xA55C, GBK 0x815C.
    {{"ja_JP.SJIS", "ja_JP.sjis", "ja_JP.SHIFT_JIS", "ja_JP.shiftjis"}, "\x95\x5c"},
    {{"zh_TW.BIG5", "zh_TW.big5", nullptr, nullptr}, "\xa5\x5c"},
    {{"zh_CN.GBK", "zh_CN.gbk", nullptr, nullptr}, "\x81\x5c"},
};
// clang-format on

TEST_F(CodePageTest, MultibyteCodesetsMatchOnlyAtCharacterStarts) {
  int tested = 0;
  for (const WalkCase& w : kWalkCodesets) {
    const char* localeName = nullptr;
    std::string codeset;
    for (const char* name : w.locales) {
      if (name == nullptr) break;
      locale_t locale = newlocale(LC_CTYPE_MASK, name, nullptr);
      if (locale == nullptr) continue;
      codeset = nl_langinfo_l(CODESET, locale);
      freelocale(locale);
      localeName = name;
      break;
    }
    if (localeName == nullptr) continue;
    SCOPED_TRACE(localeName);
    ++tested;
    // The process runs in the locale whose code page it searches in.
    std::string saved = setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(setlocale(LC_CTYPE, localeName), nullptr);
    int cp = kz_code_page_register(codeset.c_str());
    ASSERT_GT(cp, 1);
    EXPECT_FALSE(lox_byte_search_exact(cp));

    std::string wide = w.wide;
    std::string inside = "ab" + wide + "n";        // "\n" only as bytes
    std::string real = "ab" + wide + "\\n";        // a real "\n" at 4
    std::string twice = wide + "\\" + wide + "x";  // last real '\' at 2
    EXPECT_EQ(lox_strstr(cp, inside.c_str(), "\\n"), nullptr);
    EXPECT_EQ(offsetIn(real.c_str(), lox_strstr(cp, real.c_str(), "\\n")), 4);
    EXPECT_EQ(
        offsetIn(real.c_str(), lox_strstr(cp, real.c_str(), wide.c_str())), 2);
    EXPECT_EQ(lox_strrchr(cp, inside.c_str(), '\\'), nullptr);
    EXPECT_EQ(offsetIn(twice.c_str(), lox_strrchr(cp, twice.c_str(), '\\')), 2);
    EXPECT_EQ(offsetIn(real.c_str(), lox_strrchr(cp, real.c_str(), 'n')), 5);
    // Plain ASCII text searches as ever.
    for (const SearchCase& c : kByteCases) {
      if (static_cast<unsigned char>(c.text[0]) >= 0x80 ||
          strchr(c.text, '\xc3') != nullptr) {
        continue;
      }
      SCOPED_TRACE(c.text);
      EXPECT_EQ(offsetIn(c.text, lox_strstr(cp, c.text, c.pattern)),
                c.strstrAt);
      EXPECT_EQ(offsetIn(c.text, lox_strrchr(cp, c.text, c.ch)), c.strrchrAt);
    }
    // A lead byte cut off by the end of the text is passed over safely.
    std::string cut = "x\\" + wide.substr(0, 1);
    EXPECT_EQ(offsetIn(cut.c_str(), lox_strrchr(cp, cut.c_str(), '\\')), 1);
    EXPECT_EQ(lox_strstr(cp, cut.c_str(), "\\y"), nullptr);

    setlocale(LC_CTYPE, saved.c_str());
  }
  if (tested == 0) {
    GTEST_SKIP() << "no locale with ASCII trail bytes (Shift_JIS, Big5, GBK) "
                    "on this machine";
  }
}

}  // namespace
