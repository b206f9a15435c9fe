// Bounded text building for messages and log records: a record is built
// whole in one caller buffer and then written at once, so nothing here
// allocates and an over-long text is cut, never overrun.
#ifndef KZSVC_KZ_TEXT_H
#define KZSVC_KZ_TEXT_H

#include <stddef.h>

// Appends to a caller-provided array of `capacity` bytes (terminator
// included); the text is always NUL-terminated. A piece that does not fit
// marks the buffer truncated and stops every later append, so a cut text
// never ends inside an escape sequence or a number, nor resumes after a gap.
class KzTextBuffer {
 public:
  KzTextBuffer(char* data, size_t capacity);
  KzTextBuffer(const KzTextBuffer&) = delete;
  KzTextBuffer& operator=(const KzTextBuffer&) = delete;

  void append(const char* text, size_t length);
  void append(const char* text);
  void appendChar(char c) { append(&c, 1); }
  // Like append, but keeps the part of `text` that fits.
  void appendCut(const char* text, size_t length);
  // Appends `text` (cut when it does not fit) escaped by the platform's
  // rule (<kzsvc/kz_text_rules.h>): line feed, carriage return, tab and
  // backslash as \n \r \t \\, every other control byte (C1 included) and
  // every byte of no valid UTF-8 sequence as \xHH, so a caller's text can
  // never end a record's line, forge another one or drive a terminal.
  void appendEscaped(const char* text);
  void appendFormat(const char* format, ...)
      __attribute__((format(printf, 2, 3)));

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool truncated() const { return truncated_; }

 private:
  char* data_;
  size_t capacity_;
  size_t size_ = 0;
  bool truncated_ = false;
};

#endif  // KZSVC_KZ_TEXT_H
