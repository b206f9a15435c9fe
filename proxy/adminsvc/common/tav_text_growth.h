// Text built a piece at a time in a string of the family.
//
// The string grows exact-fit on purpose (tav_string.h): a text that gets
// many appends past 255 characters would be copied at each one. Text that
// is built piece by piece (an expanded value, a parameter read across
// lines) grows here by doubling instead, so it is copied a bounded number
// of times.
#ifndef PROXY_ADMINSVC_COMMON_TAV_TEXT_GROWTH_H
#define PROXY_ADMINSVC_COMMON_TAV_TEXT_GROWTH_H

#include <stddef.h>

#include <quorvel/tav_string.h>

// Appends `length` bytes (NUL bytes too) to `out`, making room for twice
// what it holds when it is full. False when memory ran out or the text
// would pass 2 GiB; `out` is then unchanged.
[[nodiscard]] inline bool tav_append_growing(TavLCPString* out,
                                             const char* bytes, size_t length) {
  const size_t needed = static_cast<size_t>(out->getLen()) + length;
  if (needed + 1 > static_cast<size_t>(out->getCapacity())) {
    size_t capacity = out->getCapacity() < 512 ? 512 : out->getCapacity();
    while (capacity < needed + 1) capacity *= 2;
    if (capacity > 0x7fffffff || !out->expand(static_cast<int>(capacity) - 1))
      return false;
  }
  return out->append(bytes, static_cast<int>(length));
}

#endif  // PROXY_ADMINSVC_COMMON_TAV_TEXT_GROWTH_H
