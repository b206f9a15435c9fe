#include "tav_host_match.h"

namespace {

char fold(char c, TavHostCase rule) {
  if (rule == TavHostCase::kIgnoreAsciiCase && c >= 'A' && c <= 'Z')
    return static_cast<char>(c - 'A' + 'a');
  return c;
}

}  // namespace

bool tav_host_matches(const char* pattern, size_t length, const char* name,
                      TavHostCase rule) {
  size_t p = 0;
  const char* n = name;
  // The latest "*" and the place in the name its run would end next: on a
  // mismatch the run takes one more character and the rest is tried again.
  // Earlier stars never need another try, since this one can absorb
  // whatever they would.
  size_t star = length;
  const char* resume = nullptr;
  while (*n != 0) {
    if (p < length && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < length && (pattern[p] == '?' ||
                              fold(pattern[p], rule) == fold(*n, rule))) {
      ++p;
      ++n;
    } else if (star != length) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < length && pattern[p] == '*') ++p;
  return p == length;
}
