// Where a few bytes stand in a text whose length is known: sixteen bytes
// at a time where the machine has SSE2 (the last sixteen of a text of
// sixteen or more overlapping those before), byte by byte elsewhere.
// Nothing before the text or from `length` on is read. The one block scan
// of the configuration readers: most lines hold few of the bytes a rule
// looks for, so only those are looked at more closely.
#ifndef PROXY_ADMINSVC_COMMON_TAV_BYTE_SCAN_H
#define PROXY_ADMINSVC_COMMON_TAV_BYTE_SCAN_H

#include <stddef.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Calls `visit(position)` for each byte from `from` on that is `a`, `b` or
// `c`, in order, for as long as it returns true. Returns the position at
// which it returned false, or `length` when the text ran out first.
template <class Visit>
inline size_t tav_scan_bytes(const char* text, size_t length, size_t from,
                             char a, char b, char c, Visit visit) {
  size_t i = from;
#ifdef __SSE2__
  if (length >= 16) {
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    // The last sixteen bytes end the text; those before `i` are left out.
    while (i < length) {
      const size_t at = i + 16 <= length ? i : length - 16;
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
      unsigned hits =
          static_cast<unsigned>(_mm_movemask_epi8(
              _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, va),
                                        _mm_cmpeq_epi8(bytes, vb)),
                           _mm_cmpeq_epi8(bytes, vc)))) &
          (~0u << (i - at));
      for (; hits != 0; hits &= hits - 1) {
        const size_t position = at + static_cast<size_t>(__builtin_ctz(hits));
        if (!visit(position)) return position;
      }
      i = at + 16;
    }
    return length;
  }
#endif
  for (; i < length; ++i) {
    if ((text[i] == a || text[i] == b || text[i] == c) && !visit(i)) return i;
  }
  return length;
}

// The position of the first byte from `from` on that is `a`, `b` or `c`,
// or `length` when there is none.
inline size_t tav_find_first_of(const char* text, size_t length, size_t from,
                                char a, char b, char c) {
  return tav_scan_bytes(text, length, from, a, b, c,
                        [](size_t) { return false; });
}

#endif  // PROXY_ADMINSVC_COMMON_TAV_BYTE_SCAN_H
