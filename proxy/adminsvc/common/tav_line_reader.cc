#include "tav_line_reader.h"

#include <errno.h>
#include <stdlib.h>

#include <kzsvc/tav_messages.h>

TavLineReader::~TavLineReader() { free(buffer_); }

char* TavLineReader::next() {
  if (status_ != 0 || file_ == nullptr) return nullptr;
  errno = 0;
  const ssize_t n = getline(&buffer_, &capacity_, file_);
  if (n < 0) {
    // getline gives -1 both at the end of the file and on failure; only a
    // failure sets errno or the stream's error indicator.
    if (errno == ENOMEM || errno == EOVERFLOW) {
      status_ = TAV_MSG_NO_MEMORY;
    } else if (ferror(file_)) {
      status_ = TAV_MSG_NOT_FOUND;
    }
    length_ = 0;
    return nullptr;
  }
  size_t len = static_cast<size_t>(n);
  if (len > 0 && buffer_[len - 1] == '\n') --len;
  // A carriage return is part of the ending only right before the line
  // feed, or as the last byte of the file.
  if (len > 0 && buffer_[len - 1] == '\r' &&
      (len < static_cast<size_t>(n) || feof(file_))) {
    --len;
  }
  buffer_[len] = 0;
  length_ = len;
  return buffer_;
}
