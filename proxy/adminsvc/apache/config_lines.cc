#include "config_lines.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

#include <kzsvc/tav_messages.h>

ConfigLineReader::~ConfigLineReader() {
  if (file_ != nullptr) fclose(file_);
  free(buffer_);
}

bool ConfigLineReader::open(const char* path) {
  file_ = fopen(path, "r");
  return file_ != nullptr;
}

char* ConfigLineReader::next() {
  if (file_ == nullptr) return nullptr;
  for (;;) {
    errno = 0;
    const ssize_t length = getline(&buffer_, &capacity_, file_);
    if (length < 0) {
      if (errno == ENOMEM) status_ = TAV_MSG_NO_MEMORY;
      return nullptr;
    }
    if (buffer_[0] == '#') continue;
    char* comment = strchr(buffer_, '#');
    if (comment != nullptr) *comment = 0;
    return buffer_;
  }
}
