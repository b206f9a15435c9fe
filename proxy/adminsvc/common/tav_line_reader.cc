#include "tav_line_reader.h"

#include <stdlib.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

namespace {

// Bytes asked of the file at a time: enough to spread a read over hundreds
// of lines, little enough to keep beside a few open files.
constexpr size_t kBlock = 32 * 1024;

}  // namespace

TavLineReader::~TavLineReader() { free(buffer_); }

bool TavLineReader::fill() {
  // The line begun so far moves to the front; the buffer grows only when it
  // fills up with one line.
  if (start_ != 0) {
    memmove(buffer_, buffer_ + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  // One byte stays free for the NUL after the last line.
  if (capacity_ - end_ < kBlock / 2 + 1) {
    const size_t capacity = capacity_ == 0 ? kBlock : capacity_ * 2;
    char* grown = static_cast<char*>(realloc(buffer_, capacity));
    if (grown == nullptr) {
      status_ = TAV_MSG_NO_MEMORY;
      return false;
    }
    buffer_ = grown;
    capacity_ = capacity;
  }
  const size_t n = fread(buffer_ + end_, 1, capacity_ - end_ - 1, file_);
  if (n == 0) {
    if (ferror(file_)) {
      status_ = TAV_MSG_NOT_FOUND;
    } else {
      atEnd_ = true;
    }
    return false;
  }
  end_ += n;
  return true;
}

char* TavLineReader::next() {
  if (status_ != 0 || file_ == nullptr) return nullptr;
  size_t searched = 0;  // of the line begun, the bytes known to hold no LF
  for (;;) {
    char* line = buffer_ + start_;
    const size_t available = end_ - start_;
    char* feed = available > searched
                     ? static_cast<char*>(memchr(line + searched, '\n',
                                                 available - searched))
                     : nullptr;
    size_t len;
    if (feed != nullptr) {
      len = static_cast<size_t>(feed - line);
      start_ += len + 1;
      // A carriage return is part of the ending right before the line feed.
      if (len > 0 && line[len - 1] == '\r') --len;
    } else if (!atEnd_ && status_ == 0) {
      searched = available;
      if (fill()) continue;
      if (status_ != 0) break;
      continue;  // at the end: what is left is the last line
    } else {
      if (available == 0) break;
      len = available;
      start_ = end_;
      // ... or as the last byte of the file.
      if (line[len - 1] == '\r') --len;
    }
    line[len] = 0;
    length_ = len;
    return line;
  }
  length_ = 0;
  return nullptr;
}
