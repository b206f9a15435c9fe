#include <iconv.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>
#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_strsupport.h>
#include <quorvel/tav_string.h>

#include "counting_allocator.h"
#include "tav_internal.h"

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

// The text appended for `input` by a converter for `codePage`, after "<".
std::string convert(int codePage, const std::string& input,
                    unsigned int* result = nullptr) {
  TavLCPString out("<");
  TavCPToUTF8Converter converter(codePage);
  const unsigned int rc =
      converter.convert(out, input.data(), static_cast<int>(input.size()));
  if (result != nullptr) *result = rc;
  return std::string(out.getData(), static_cast<size_t>(out.getLen()));
}

// The number under which the registry knows the code page `name`.
int registered(const char* name) {
  const int codePage = kz_code_page_register(name);
  const char* known = kz_code_page_name(codePage);
  EXPECT_TRUE(known != nullptr && strcmp(known, name) == 0) << name;
  return codePage;
}

// Whether the C library can convert from `name` at all; a minimal system
// may lack the modules of the East Asian code pages.
bool iconvKnows(const char* name) {
  iconv_t descriptor = iconv_open("UTF-8", name);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(descriptor);
  return true;
}

TEST(TavConverter, Utf8IsCheckedAndCopied) {
  const int utf8 = kz_code_page_register("UTF-8");
  const std::string r = kFFFD;
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
    // clang-format off
  } const cases[] = {
      {"empty", "", "<"},
      {"ASCII", "index.html", "<index.html"},
      {"valid UTF-8", "caf\xC3\xA9 \xF0\x9F\x98\x80", "<caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"NUL inside the length is kept", std::string("a\0b", 3),
       std::string("<a\0b", 4)},
      {"invalid bytes, one U+FFFD each", "a\xFF\xC3z\xE2\x82",
       "<a" + r + r + "z" + r + r},
      {"surrogate and overlong", "\xED\xA0\x80\xC0\xAF", "<" + r + r + r + r + r},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned int rc = 1;
    EXPECT_EQ(c.expected, convert(utf8, c.input, &rc));
    EXPECT_EQ(0u, rc);
  }
}

TEST(TavConverter, LongTextsCrossEveryChunk) {
  // Three output bytes for every invalid one: far more than one piece of
  // the converter's buffer.
  const int utf8 = kz_code_page_register("UTF-8");
  std::string input, expected = "<";
  for (int i = 0; i < 5000; ++i) {
    input +=
        "\xFF"
        "a";
    expected += kFFFD + "a";
  }
  EXPECT_EQ(expected, convert(utf8, input));
}

TEST(TavConverter, SingleByteCodePageGoesThroughIconvOnce) {
  const int latin1 = registered("ISO-8859-1");
  const int before = tavConverterDescriptorsOpened();
  EXPECT_EQ("<caf\xC3\xA9", convert(latin1, "caf\xE9"));
  EXPECT_LE(tavConverterDescriptorsOpened() - before, 1);
  const int opened = tavConverterDescriptorsOpened();
  // One converter per name, as a listing creates them.
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ("<\xC3\xBF" + std::to_string(i),
              convert(latin1, "\xFF" + std::to_string(i)));
  EXPECT_EQ(opened, tavConverterDescriptorsOpened());

  std::string input, expected = "<";
  for (int i = 0; i < 5000; ++i) {
    input += "\xE9";
    expected += "\xC3\xA9";
  }
  EXPECT_EQ(expected, convert(latin1, input));
}

TEST(TavConverter, BytesInvalidInTheCodePageBecomeReplacements) {
  const std::string r = kFFFD;
  struct Case {
    const char* codeset;
    std::string input;
    std::string expected;
    // clang-format off
  } const cases[] = {
      // 7-bit ASCII has no byte 0x80 and above.
      {"ANSI_X3.4-1968", "a\x80" "b\xFF", "<a" + r + "b" + r},
      // A two-byte GBK character, then a lead byte cut short.
      {"GBK", "\xC4\xE3" "x\xC4", "<\xE4\xBD\xA0x" + r},
      // Shift_JIS puts the yen sign on 0x5C: ASCII-looking text must still
      // be converted, not copied.
      {"SHIFT_JIS", "a\\b", "<a\xC2\xA5" "b"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeset);
    if (!iconvKnows(c.codeset)) continue;
    const int codePage = registered(c.codeset);
    unsigned int rc = 1;
    EXPECT_EQ(c.expected, convert(codePage, c.input, &rc));
    EXPECT_EQ(0u, rc);
  }
}

// For these code pages the C library writes sequences that are no UTF-8
// (beyond U+10FFFF, 6-byte forms); each of their bytes becomes U+FFFD.
TEST(TavConverter, WhatIconvWritesIsCheckedLikeUtf8Input) {
  const std::string r = kFFFD;
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  } const cases[] = {
      {"a plain character", std::string("\0\0\0A", 4), "<A"},
      {"beyond U+10FFFF: 4 bytes", std::string("\0\x11\0\0", 4),
       "<" + r + r + r + r},
      {"U+7FFFFFFF: a 6-byte form", "\x7F\xFF\xFF\xFF",
       "<" + r + r + r + r + r + r},
      {"valid around invalid", std::string("\0\0\0a\0\x11\0\0\0\0\0b", 12),
       "<a" + r + r + r + r + "b"},
  };
  if (!iconvKnows("UCS-4BE")) GTEST_SKIP() << "no UCS-4BE in iconv";
  const int ucs4 = registered("UCS-4BE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned int rc = 1;
    EXPECT_EQ(c.expected, convert(ucs4, c.input, &rc));
    EXPECT_EQ(0u, rc);
  }
}

TEST(TavConverter, UnknownCodesetKeepsAsciiAndMarksTheRest) {
  const int codePage = registered("NO-SUCH-CODESET-7");
  EXPECT_EQ("<na" + kFFFD + "ve", convert(codePage, "na\xEFve"));
  EXPECT_EQ("<plain", convert(codePage, "plain"));
}

TEST(TavConverter, StringThatCannotGrowIsReported) {
  const int utf8 = kz_code_page_register("UTF-8");
  const int latin1 = registered("ISO-8859-1");
  for (int codePage : {utf8, latin1}) {
    SCOPED_TRACE(codePage);
    for (const std::string& input :
         {std::string(300, 'a'), std::string(300, '\xE9')}) {
      CountingAllocator allocator;
      allocator.failAfter = 0;
      {
        TavLCPString out(&allocator);
        TavCPToUTF8Converter converter(codePage);
        EXPECT_EQ(TAV_MSG_NO_MEMORY,
                  converter.convert(out, input.data(),
                                    static_cast<int>(input.size())));
        EXPECT_LE(out.getLen(), 255);
      }
      EXPECT_EQ(0, allocator.live());
    }
  }
}

TEST(TavLocalCodePage, ComesFromTheEnvironmentOnce) {
  const int codePage = tavsvc_get_local_code_page();
  EXPECT_EQ(codePage, tavsvc_get_local_code_page());
  EXPECT_NE(nullptr, kz_code_page_name(codePage));
  // Looking at the environment's locale leaves the process's own alone.
  EXPECT_STREQ("C", setlocale(LC_CTYPE, nullptr));
}

// The code page is cached per process, so each environment is tried in a
// fresh one.
TEST(TavLocalCodePageDeathTest, PlainAndMissingLocalesCountAsUtf8) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* locale : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.KOI8-Q"}) {
    SCOPED_TRACE(locale);
    EXPECT_EXIT(
        {
          setenv("LC_ALL", locale, 1);
          const char* name = kz_code_page_name(tavsvc_get_local_code_page());
          const bool utf8 = name != nullptr && (strcmp(name, "UTF-8") == 0 ||
                                                strcmp(name, "utf-8") == 0);
          exit(utf8 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
