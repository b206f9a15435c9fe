// The platform's rules for text: what a valid UTF-8 sequence is, and how
// text from outside (a configured name or path, an argument of a message)
// is shown in a line meant for a person or a log. Log records, messages on
// standard error and the reports of --servers all show text this one way.
//
// Shown as it is: printable ASCII but the backslash, and every valid UTF-8
// sequence of a character from U+00A0 up. Escaped: line feed, carriage
// return, tab and backslash as \n \r \t \\; every other byte as \xHH (hex,
// lower case): the other C0 controls and DEL, both bytes of a C1 control
// (U+0080..U+009F, "\xc2\x9b" for the CSI that drives a terminal like
// ESC "["), and each byte that belongs to no valid UTF-8 sequence. So a
// text can neither end a line, forge another, nor reach a terminal as a
// command.
#ifndef KZSVC_KZ_TEXT_RULES_H
#define KZSVC_KZ_TEXT_RULES_H

#include <stddef.h>

// Length of the valid UTF-8 sequence at `s`, whose first byte is 0x80 or
// above and which has `available` bytes (at least 1), or 0 when that byte
// starts no valid sequence. Overlong forms, UTF-16 surrogates and values
// beyond U+10FFFF are invalid, as are sequences cut short. The bytes are
// read in order and no further than the first that does not fit, so a
// NUL-terminated text may be passed with any `available` of 4 or more.
inline size_t kz_utf8_sequence_length(const unsigned char* s,
                                      size_t available) {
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

// Room for the longest escape of one byte ("\xHH") and its NUL.
enum { KZ_ESCAPE_MAX = 5 };

// Length of the run at the start of the NUL-terminated `text` that is shown
// as it is; the byte after it is the terminator or a byte to escape.
size_t kz_escape_plain_run(const char* text);

// Writes the escape of `byte` (one that ends a plain run, not the
// terminator) and a NUL to `out`; returns its length, 2 or 4.
size_t kz_escape_byte(unsigned char byte, char out[KZ_ESCAPE_MAX]);

// Hands the NUL-terminated `text` to `put` as it is to be shown, piece by
// piece, in order: put(piece, length, escaped) with a run shown as it is
// (escaped false), or the escape of one byte between runs (escaped true,
// never to be cut).
template <class Put>
void kz_show_escaped(const char* text, Put&& put) {
  for (;;) {
    const size_t plain = kz_escape_plain_run(text);
    if (plain > 0) put(text, plain, false);
    text += plain;
    if (*text == '\0') return;
    char escape[KZ_ESCAPE_MAX];
    put(static_cast<const char*>(escape),
        kz_escape_byte(static_cast<unsigned char>(*text), escape), true);
    ++text;
  }
}

#endif  // KZSVC_KZ_TEXT_RULES_H
