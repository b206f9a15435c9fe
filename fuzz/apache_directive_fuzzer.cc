// The httpd.conf directive parsers, each on a copy of one line (they cut
// the line in place), with the alias strings' allocations failing at a
// point the input chooses.
#include <string.h>

#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/tav_messages.h>

#include "counting_allocator.h"
#include "directive_parse.h"
#include "fuzz_support.h"

namespace {

// A writable copy of the line, NUL-terminated, the parsers' input.
struct Line {
  explicit Line(const std::string& text) : bytes(text.begin(), text.end()) {
    // The terminator is stored as one of the bytes, so an empty text still gives a one-byte buffer
    // and data() points at a valid empty string.
    bytes.push_back(0);
  }
  char* data() { return bytes.data(); }
  // The range is half-open but takes in the terminator: for "abc" offsets 0 to 3 pass and 4 fails,
  // so a parser may return an empty string at the very end of the line.
  bool holds(const char* p) const {
    return p >= bytes.data() && p < bytes.data() + bytes.size();
  }
  std::vector<char> bytes;
};

// The range from tab to carriage return is codes 9 to 13, so newline, vertical tab and form feed
// count too, whatever the locale.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Drawn before the text, because the call that takes the text uses up all remaining input.
  const int failAfter = input.ConsumeIntegralInRange<int>(-1, 3);
  std::string text = input.ConsumeRemainingBytesAsString();
  // The readers hand out lines up to their first NUL.
  text.resize(strlen(text.c_str()));

  // Every keyword where tav_find_keyword finds it, and what it found is the
  // keyword (a final blank of a keyword stands for a blank or a tab).
  static const char* const kKeywords[kTavKeywordCount] = {
      "<VirtualHost ", "</VirtualHost>", "ServerName ", "DocumentRoot ",
      "Alias "};
  {
    Line scanned(text);
    TavLineKeywords found;
    tav_find_keywords(scanned.data(), text.size(), &found);
    // k indexes both kKeywords and found.at, so the list has to keep the order of the scan's
    // slots.
    for (int k = 0; k < kTavKeywordCount; ++k) {
      Line line(text);
      char* at = tav_find_keyword(line.data(), kKeywords[k]);
      // The two searches ran on separate buffers, so their results can only be compared as offsets
      // from each line's start.
      const size_t offset = static_cast<size_t>(at - line.data());
      FUZZ_CHECK((at == nullptr) == (found.at[k] == nullptr) &&
                     (at == nullptr || found.at[k] == scanned.data() + offset),
                 std::string("one scan disagrees on ") + kKeywords[k]);
      if (at == nullptr) continue;
      const size_t n = strlen(kKeywords[k]);
      // "ServerName " has 11 characters: the first 10 are compared without regard to case and
      // at[10] may be a blank or a tab. "</VirtualHost>" has no final blank, so all 14 are
      // compared.
      const bool blank = kKeywords[k][n - 1] == ' ';
      FUZZ_CHECK(strncasecmp(at, kKeywords[k], blank ? n - 1 : n) == 0 &&
                     (!blank || tav_is_blank(at[n - 1])),
                 "keyword not where it was found");
    }
  }
  // Words of the line: each inside it, the cursor always moving on.
  {
    const char* cursor = text.c_str();
    size_t remaining = text.size();
    TavApacheWord word;
    for (;;) {
      const char* before = cursor;
      // A false return is the only normal way out of this loop; the check that the cursor advances
      // bounds it to one round per byte of text.
      if (!tav_apache_next_word(&cursor, &remaining, &word)) break;
      FUZZ_CHECK(cursor > before && cursor <= text.c_str() + text.size(),
                 "the cursor did not move on");
      FUZZ_CHECK(
          word.text.text >= text.c_str() &&
              word.text.text + word.text.length <= text.c_str() + text.size(),
          "a word outside the line");
    }
  }
  {
    Line line(text);
    char* port = nullptr;
    const char* name = getServerNameAndPort(line.data(), &port);
    FUZZ_CHECK(name == nullptr || line.holds(name), "name outside the line");
    if (port != nullptr) {
      FUZZ_CHECK(line.holds(port), "port outside the line");
      FUZZ_CHECK(port[0] != 0, "an empty port counts as none");
      for (const char* p = port; *p != 0; ++p)
        FUZZ_CHECK(!isSpace(*p), "a port ends at its first white space");
    }
  }
  {
    Line line(text);
    const char* port = getServerPort(line.data());
    FUZZ_CHECK(port == nullptr || line.holds(port), "port outside the line");
  }
  {
    Line line(text);
    const char* path = getAbsPath(line.data());
    if (path != nullptr) {
      FUZZ_CHECK(line.holds(path), "path outside the line");
      const size_t n = strlen(path);
      FUZZ_CHECK(n > 0, "an empty document root");
    }
  }
  {
    TavApacheWord prefix;
    TavTextRange directory;
    // This parser gets the text itself, not a copy, and its results are ranges with a length, so
    // their ends are checked by length.
    if (tav_parse_alias(text.c_str(), &prefix, &directory)) {
      for (const TavTextRange& r : {prefix.text, directory})
        FUZZ_CHECK(r.text >= text.c_str() &&
                       r.text + r.length <= text.c_str() + text.size(),
                   "an alias part outside the line");
    }
  }
  {
    Line line(text);
    CountingAllocator allocator;
    allocator.failAfter = failAfter;
    TavLCPString* name = nullptr;
    TavLCPString* value = nullptr;
    const uint32_t rc = getNameValue(line.data(), name, value, &allocator);
    if (rc != 0) {
      FUZZ_CHECK(rc == TAV_MSG_NO_MEMORY, "only memory can fail");
      FUZZ_CHECK(name == nullptr && value == nullptr, "nothing left behind");
    } else {
      // A line without a usable alias is a success with both pointers null. This check also lets
      // the block below test name alone before using value.
      FUZZ_CHECK((name == nullptr) == (value == nullptr), "a pair or nothing");
    }
    if (name != nullptr) {
      FUZZ_CHECK(name->getData()[name->getLen()] == 0, "name terminated");
      FUZZ_CHECK(value->getData()[value->getLen()] == 0, "value terminated");
    }
    delete name;
    delete value;
    // The count is meaningful only after both deletes, since strings handed out successfully are
    // the caller's to release.
    FUZZ_CHECK(allocator.live() == 0 && allocator.doubleFrees == 0,
               "alias strings leaked or released twice");
  }
  return 0;
}
