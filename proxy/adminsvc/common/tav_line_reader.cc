#include "tav_line_reader.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <kzsvc/tav_messages.h>
#include <kztav/tav_file.h>

namespace {

// Bytes asked of the file at a time: enough to spread a read over hundreds
// of lines, little enough to keep beside a few open files.
constexpr size_t kBlock = 32 * 1024;

}  // namespace

bool tav_file_failure_is_own(int error) {
  return error != ENOMEM && error != EMFILE && error != ENFILE;
}

uint32_t tav_file_failure_result(int error) {
  return error == ENOMEM ? TAV_MSG_NO_MEMORY : TAV_MSG_NOT_FOUND;
}

const char* tav_file_failure_text(int error, bool reading, long line,
                                  char* buffer, size_t size) {
  const char* text = tav_open_error_text(error);
  if (reading && line > 0) {
    snprintf(buffer, size, "%s after line %ld", text, line);
  } else {
    snprintf(buffer, size, "%s", text);
  }
  return buffer;
}

namespace {

TavUnreadFiles* unreadFiles = nullptr;  // the one notes go to

}  // namespace

TavUnreadFiles::TavUnreadFiles() : outer_(unreadFiles) { unreadFiles = this; }

TavUnreadFiles::~TavUnreadFiles() { unreadFiles = outer_; }

void tav_note_unread_file(const char* path, const char* reason) {
  TavUnreadFiles* files = unreadFiles;
  if (files == nullptr) return;
  // Past the first only a count: no text per file.
  if (files->count_++ != 0) return;
  TavLCPString& first = files->first_;
  files->failed_ =
      !(first.set("\"") && first.append(path) && first.append("\" (") &&
        first.append(reason) && first.append(")."));
}

const char* TavUnreadFiles::text() {
  if (count_ == 0) return "";
  if (failed_) return nullptr;
  char count[64];
  if (count_ == 1) {
    snprintf(count, sizeof count, " 1 file could not be read: ");
  } else {
    snprintf(count, sizeof count, " %u files could not be read, the first ",
             count_);
  }
  if (!text_.set(count) || !text_.append(first_)) return nullptr;
  return text_.getData();
}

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
  fileFailed_ = false;
  readFailed_ = false;
  if (!path_.set(name != nullptr ? name : "")) path_.reset();
}

void TavLineReader::failFile(int error, bool reading) {
  error_ = error;
  fileFailed_ = true;
  readFailed_ = reading;
  status_ = tav_file_failure_result(error);
}

void TavLineReader::failMemory() {
  error_ = ENOMEM;
  status_ = TAV_MSG_NO_MEMORY;
}

bool TavLineReader::open(const char* path, struct stat* st) {
  attach(nullptr, path);
  if (path_.getLen() == 0 && path != nullptr && path[0] != 0) {
    failMemory();
    return false;
  }
  int error = 0;
  file_ = tav_fopen_config_file(path, &error, st);
  if (file_ == nullptr) {
    failFile(error, false);
    return false;
  }
  ownsFile_ = true;
  return true;
}

bool TavLineReader::readThrough() {
  if (status_ != 0 || file_ == nullptr) return status_ == 0;
  // Nothing has been handed out yet: the lines start again from the
  // beginning.
  start_ = 0;
  buffer_.clear();
  nul_ = kNoNul;
  atEnd_ = false;
  if (!buffer_.reserve(kBlock)) {
    failMemory();
    return false;
  }
  errno = 0;
  while (fread(buffer_.data(), 1, buffer_.room(), file_) != 0) {
  }
  if (ferror(file_)) {
    failFile(errno != 0 ? errno : EIO, true);
    return false;
  }
  if (fseek(file_, 0, SEEK_SET) != 0) {
    failFile(errno != 0 ? errno : EIO, true);
    return false;
  }
  return true;
}

const char* TavLineReader::failure() const {
  if (error_ == 0) return "";
  return tav_file_failure_text(error_, readFailed_, lineNumber_, failure_,
                               sizeof failure_);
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
    failMemory();
    return false;
  }
  const size_t before = buffer_.size();
  errno = 0;
  const size_t n =
      fread(buffer_.data() + before, 1, buffer_.room() - 1, file_);
  if (n == 0) {
    if (ferror(file_)) {
      failFile(errno != 0 ? errno : EIO, true);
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
