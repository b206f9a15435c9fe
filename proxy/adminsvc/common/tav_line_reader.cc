#include "tav_line_reader.h"

#include <errno.h>
#include <string.h>

#include <kzsvc/tav_messages.h>
#include <kztav/tav_file.h>

namespace {

// Bytes asked of the file at a time: enough to spread a read over hundreds
// of lines, little enough to keep beside a few open files.
constexpr size_t kBlock = 32 * 1024;

}  // namespace

TavLineReader::~TavLineReader() { close(); }

void TavLineReader::close() {
  if (file_ != nullptr && ownsFile_) fclose(file_);
  file_ = nullptr;
  ownsFile_ = false;
}

void TavLineReader::attach(FILE* file, const char* name) {
  close();
  file_ = file;
  status_ = 0;
  error_ = 0;
  start_ = 0;
  buffer_.clear();
  nul_ = kNoNul;
  atEnd_ = false;
  length_ = 0;
  lineNumber_ = 0;
  nulLines_ = 0;
  if (!path_.set(name != nullptr ? name : "")) path_.reset();
}

bool TavLineReader::open(const char* path) {
  attach(nullptr, path);
  if (path_.getLen() == 0 && path != nullptr && path[0] != 0) {
    error_ = ENOMEM;
    status_ = TAV_MSG_NO_MEMORY;
    return false;
  }
  file_ = tav_fopen_config_file(path, &error_);
  if (file_ == nullptr) {
    status_ = error_ == ENOMEM ? TAV_MSG_NO_MEMORY : TAV_MSG_NOT_FOUND;
    return false;
  }
  ownsFile_ = true;
  return true;
}

const char* TavLineReader::failure() const {
  return error_ != 0 ? tav_open_error_text(error_) : "";
}

void TavLineReader::findNul(size_t from) {
  const char* bytes = buffer_.data();
  const size_t end = buffer_.size();
  const void* nul = from < end ? memchr(bytes + from, 0, end - from) : nullptr;
  nul_ = nul != nullptr
             ? static_cast<size_t>(static_cast<const char*>(nul) - bytes)
             : kNoNul;
}

bool TavLineReader::fill() {
  // The line begun so far moves to the front; the buffer grows only when it
  // fills up with one line.
  if (start_ != 0) {
    buffer_.dropFront(start_);
    if (nul_ != kNoNul) nul_ -= start_;
    start_ = 0;
  }
  // One byte stays free for the NUL after the last line.
  if (!buffer_.reserve(kBlock / 2 + 1)) {
    error_ = ENOMEM;
    status_ = TAV_MSG_NO_MEMORY;
    return false;
  }
  const size_t before = buffer_.size();
  const size_t n =
      fread(buffer_.data() + before, 1, buffer_.room() - 1, file_);
  if (n == 0) {
    if (ferror(file_)) {
      error_ = errno != 0 ? errno : EIO;
      status_ = TAV_MSG_NOT_FOUND;
    } else {
      atEnd_ = true;
    }
    return false;
  }
  buffer_.extend(n);
  if (nul_ == kNoNul) findNul(before);
  return true;
}

char* TavLineReader::next() {
  if (status_ != 0 || file_ == nullptr) return nullptr;
  size_t searched = 0;  // of the line begun, the bytes known to hold no LF
  for (;;) {
    char* line = buffer_.data() + start_;
    const size_t available = buffer_.size() - start_;
    char* feed = available > searched
                     ? static_cast<char*>(
                           memchr(line + searched, '\n', available - searched))
                     : nullptr;
    size_t raw;  // the line's bytes, its line feed not counted
    if (feed != nullptr) {
      raw = static_cast<size_t>(feed - line);
    } else if (!atEnd_ && status_ == 0) {
      searched = available;
      if (fill()) continue;
      if (status_ != 0) break;
      continue;  // at the end: what is left is the last line
    } else {
      if (available == 0) break;
      raw = available;
    }
    const size_t lineStart = start_;
    start_ += feed != nullptr ? raw + 1 : raw;
    ++lineNumber_;
    searched = 0;
    if (nul_ < lineStart + raw) {
      tav_report_nul_line(path(), lineNumber_, &nulLines_);
      findNul(start_);
      continue;
    }
    // A carriage return is part of the ending right before the line feed,
    // or as the last byte of the file.
    size_t len = raw;
    if (len > 0 && line[len - 1] == '\r') --len;
    line[len] = 0;
    length_ = len;
    return line;
  }
  length_ = 0;
  return nullptr;
}
