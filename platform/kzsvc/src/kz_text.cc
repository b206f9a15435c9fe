#include "kz_text.h"

#include <assert.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

KzTextBuffer::KzTextBuffer(char* data, size_t capacity)
    : data_(data), capacity_(capacity) {
  assert(data != nullptr && capacity > 0);
  data_[0] = '\0';
}

void KzTextBuffer::append(const char* text, size_t length) {
  if (truncated_) return;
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
  const char* run = text;
  for (const char* p = text;; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != 0x7f && c != '\\') continue;
    // Plain bytes are copied in runs; only the byte that needs care stops.
    appendCut(run, static_cast<size_t>(p - run));
    run = p + 1;
    switch (c) {
      case '\0': return;
      case '\n': append("\\n", 2); break;
      case '\r': append("\\r", 2); break;
      case '\t': append("\\t", 2); break;
      case '\\': append("\\\\", 2); break;
      default: {
        char hex[5];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        append(hex, 4);
      }
    }
  }
}

void KzTextBuffer::appendFormat(const char* format, ...) {
  if (truncated_) return;
  va_list args;
  va_start(args, format);
  size_t room = capacity_ - size_;
  int written = vsnprintf(data_ + size_, room, format, args);
  va_end(args);
  if (written < 0 || static_cast<size_t>(written) >= room) {
    // Keep the buffer as it was: a half-written number would mislead.
    data_[size_] = '\0';
    truncated_ = true;
    return;
  }
  size_ += static_cast<size_t>(written);
}
