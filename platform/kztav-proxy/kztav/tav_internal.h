// Library-private helpers, exposed so that the library's own tests can
// reach them. Not part of the contract in <kztav/kztav_proxy.h>.
#ifndef KZTAV_SRC_TAV_INTERNAL_H
#define KZTAV_SRC_TAV_INTERNAL_H

#include <stddef.h>

// "<prefix>/<sub>/" for the canonical absolute path `exe` of an executable,
// the prefix being the parent of the directory that holds it ("/" when that
// directory is "/" or lies directly under it). A malloc'd text, or null when
// `exe` is not absolute or memory runs out.
char* tavInstallSubdirectory(const char* exe, const char* sub);

// Locates the install tree anew from the link `executable_link` in place of
// /proc/self/exe (null: /proc/self/exe again), as tav_get_path does once.
// Lets tests take the way of a process whose executable cannot be located.
void tavLocateInstallTreeForTesting(const char* executable_link);

// How many conversion descriptors the converter has opened in this process.
// Each code page needs one at most, however many texts are converted.
int tavConverterDescriptorsOpened();

// Host-name resolution made slow on purpose: the caller waits `wait_ms`
// (normally 2000) and the lookup thread idles `delay_ms` before it asks the
// resolver (normally 0). For tests of the bounded wait only.
void tavResolveTimingForTesting(int wait_ms, int delay_ms);
// Lookups whose shared block has not been released yet.
int tavResolveLookupsAlive();

// Length of the valid UTF-8 sequence at `s`, whose first byte is 0x80 or
// above and which has `available` bytes (at least 1), or 0 when that byte
// starts no valid sequence. Overlong forms, UTF-16 surrogates and values
// beyond U+10FFFF are invalid, as are sequences cut short.
inline size_t tavUtf8SequenceLength(const unsigned char* s, size_t available) {
  const unsigned char lead = s[0];
  size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates U+D800..U+DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;  // a continuation byte, an overlong C0/C1 lead, F5..FF
  }
  if (available < length) return 0;
  if (s[1] < low || s[1] > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;
  return length;
}

#endif  // KZTAV_SRC_TAV_INTERNAL_H
