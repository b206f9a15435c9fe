// Conversion of local-code-page text to UTF-8 for many code pages (some
// stateful, some that iconv writes badly, one it does not know), into
// strings whose growth may fail; and the code-page-aware searches.
#include <string.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_strsupport.h>
#include <quorvel/tav_string.h>

#include "counting_allocator.h"
#include "fuzz_support.h"

namespace {

// An index into this table selects the code page for an input, so new names go at the end to keep
// saved inputs on the same one. A name whose search walks characters must also be listed in
// walks(), spelled the same way.
const char* const kCodesets[] = {
    "UTF-8",           "ISO-8859-1", "CP1252",      "KOI8-R", "SHIFT_JIS",
    "CP932",           "GBK",        "GB18030",     "BIG5",   "BIG5-HKSCS",
    "EUC-JP",          "EUC-KR",     "ISO-2022-JP", "UTF-16", "UTF-16LE",
    "UCS-4BE",         "UTF-7",      "UCS-2",       "JOHAB",  "TSCII",
    "NO-SUCH-CODESET",
};
const int kCodesetCount = sizeof kCodesets / sizeof kCodesets[0];

// Code pages whose search walks characters (their trail bytes may look like
// ASCII); every other one searches bytes, exactly as strstr does.
bool walks(const char* codeset) {
  for (const char* name : {"SHIFT_JIS", "CP932", "GBK", "GB18030", "BIG5",
                           "BIG5-HKSCS", "JOHAB"}) {
    if (strcmp(name, codeset) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int codePages[kCodesetCount];
  static bool registered = false;
  // Registration runs once per process, and later inputs reuse the stored ids. Whatever comes back
  // for the name iconv does not know is stored and used like the rest.
  if (!registered) {
    for (int i = 0; i < kCodesetCount; ++i)
      codePages[i] = kz_code_page_register(kCodesets[i]);
    registered = true;
  }
  FuzzedDataProvider input(data, size);
  // The order of these reads is the input format, so reordering them gives saved inputs another
  // meaning. The text comes last because it takes every byte left.
  const int which = input.ConsumeIntegralInRange<int>(0, kCodesetCount - 1);
  const int codePage = codePages[which];
  const int failAfter = input.ConsumeIntegralInRange<int>(-1, 4);
  const std::string pattern = input.ConsumeRandomLengthString(8);
  const std::string text = input.ConsumeRemainingBytesAsString();

  {
    CountingAllocator allocator;
    allocator.failAfter = failAfter;
    {
      // The inner block destroys the string and the converter before the allocator's blocks are
      // counted.
      TavLCPString out(&allocator);
      TavCPToUTF8Converter converter(codePage);
      const unsigned rc =
          converter.convert(out, text.data(), static_cast<int>(text.size()));
      FUZZ_CHECK(rc == 0 || rc == TAV_MSG_NO_MEMORY, "unexpected code");
      // The terminator must be there after a failed conversion too; only the content goes
      // unchecked then.
      FUZZ_CHECK(out.getData()[out.getLen()] == 0, "not terminated");
      if (rc == 0) {
        const std::string utf8(out.getData(), out.getLen());
        FUZZ_CHECK(isValidUtf8(utf8), "conversion gave invalid UTF-8");
      }
    }
    FUZZ_CHECK(allocator.live() == 0 && allocator.doubleFrees == 0,
               "string blocks leaked or released twice");
  }

  // The searches take C strings.
  const char* haystack = text.c_str();
  // A zero byte inside the text ends the haystack early, so the bound is this length and not
  // text.size().
  const size_t length = strlen(haystack);
  const char* needle = pattern.c_str();
  const bool byBytes = !walks(kCodesets[which]);
  const char* hit = lox_strstr(codePage, haystack, needle);
  // A walking search may differ from strstr: the SHIFT_JIS bytes 83 5C are one character, yet
  // strstr finds a backslash at offset 1. Those code pages get only the weaker checks below.
  if (byBytes) FUZZ_CHECK(hit == strstr(haystack, needle), "not strstr");
  if (hit != nullptr) {
    FUZZ_CHECK(hit >= haystack && hit <= haystack + length, "outside");
    FUZZ_CHECK(strncmp(hit, needle, strlen(needle)) == 0, "not a match");
    // strstr cannot give null here, since the check before has shown that the needle occurs at
    // hit.
    FUZZ_CHECK(hit >= strstr(haystack, needle), "before the first match");
  }
  const char ch = pattern.empty() ? 'x' : pattern[0];
  const char* last = lox_strrchr(codePage, haystack, ch);
  if (byBytes) FUZZ_CHECK(last == strrchr(haystack, ch), "not strrchr");
  if (last != nullptr) {
    // The end itself is allowed: when the pattern starts with a zero byte, strrchr finds the
    // terminator.
    FUZZ_CHECK(last >= haystack && last <= haystack + length, "outside");
    FUZZ_CHECK(*last == ch, "not the character");
    FUZZ_CHECK(last <= strrchr(haystack, ch), "after the last one");
  }
  return 0;
}
