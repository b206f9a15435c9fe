/*
 * Builds NUL-terminated text in a fixed caller array and spells unprintable bytes as escapes. The
 * appending methods write at size_ and share truncated_, which once set turns later appends into
 * no-ops. Escaped text arrives in pieces: an escape goes in whole or not at all, while a plain run
 * may be cut between characters.
 */
#include "kz_text.h"

#include <assert.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <kzsvc/kz_text_rules.h>

KzTextBuffer::KzTextBuffer(char* data, size_t capacity)
    : data_(data), capacity_(capacity) {
  assert(data != nullptr && capacity > 0);
  data_[0] = '\0';
}

void KzTextBuffer::append(const char* text, size_t length) {
  if (truncated_) return;
  // size_ stays below capacity_, so the subtraction cannot wrap. Equality is refused because the
  // NUL needs a byte: with 5 of 8 used, 2 more fit, 3 do not.
  if (length >= capacity_ - size_) {
    truncated_ = true;
    return;
  }
  memcpy(data_ + size_, text, length);
  size_ += length;
  data_[size_] = '\0';
}

void KzTextBuffer::append(const char* text) { append(text, strlen(text)); }

void KzTextBuffer::appendCut(const char* text, size_t length) {
  if (truncated_) return;
  size_t room = capacity_ - size_ - 1;
  if (length > room) {
    // Keep what fits of a long argument, but not half a UTF-8 character.
    length = room;
    // text[length] is the first byte left out; a continuation byte there means the cut splits a
    // character. For "ab" plus two three-byte characters and room 7, length drops to 5.
    while (length > 0 &&
           (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80) {
      --length;
    }
    memcpy(data_ + size_, text, length);
    size_ += length;
    data_[size_] = '\0';
    truncated_ = true;
    return;
  }
  append(text, length);
}

void KzTextBuffer::appendEscaped(const char* text) {
  kz_show_escaped(text, [this](const char* piece, size_t length, bool escape) {
    if (escape) {
      append(piece, length);
    } else {
      appendCut(piece, length);
    }
  });
}

void KzTextBuffer::appendFormat(const char* format, ...) {
  if (truncated_) return;
  va_list args;
  va_start(args, format);
  size_t room = capacity_ - size_;
  int written = vsnprintf(data_ + size_, room, format, args);
  va_end(args);
  // vsnprintf returns the length needed without the NUL, so a result equal to room has already
  // lost a character.
  if (written < 0 || static_cast<size_t>(written) >= room) {
    // Keep the buffer as it was: a half-written number would mislead.
    data_[size_] = '\0';
    truncated_ = true;
    return;
  }
  size_ += static_cast<size_t>(written);
}

size_t kz_escape_plain_run(const char* text) {
  const unsigned char* const start =
      reinterpret_cast<const unsigned char*>(text);
  const unsigned char* p = start;
  for (;;) {
    const unsigned char c = *p;
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      ++p;
      continue;
    }
    if (c < 0x80) break;  // a control byte, DEL, the backslash, the NUL
    // The text ends at its NUL, where a sequence stops being valid: four
    // bytes may be looked at.
    const size_t length = kz_utf8_sequence_length(p, 4);
    // C1 controls are encoded as c2 80 to c2 9f; c2 a0 passes.
    if (length == 0 || (c == 0xc2 && p[1] < 0xa0)) break;  // invalid, or C1
    p += length;
  }
  return static_cast<size_t>(p - start);
}

size_t kz_escape_byte(unsigned char byte, char out[KZ_ESCAPE_MAX]) {
  char letter = 0;
  switch (byte) {
    case '\n': letter = 'n'; break;
    case '\r': letter = 'r'; break;
    case '\t': letter = 't'; break;
    case '\\': letter = '\\'; break;
  }
  if (letter != 0) {
    out[0] = '\\';
    out[1] = letter;
    out[2] = '\0';
    return 2;
  }
  static const char kHex[] = "0123456789abcdef";
  out[0] = '\\';
  out[1] = 'x';
  // 0x1b gives the digits 1 and b; with the NUL, out takes five bytes.
  out[2] = kHex[byte >> 4];
  out[3] = kHex[byte & 0xf];
  out[4] = '\0';
  return 4;
}
