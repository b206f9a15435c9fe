#include "config_lines.h"

#include <string.h>

#include <kzsvc/tav_messages.h>

#include "tav_report.h"

ConfigLineReader::~ConfigLineReader() {
  if (file_ != nullptr) fclose(file_);
}

uint32_t ConfigLineReader::open(const char* path) {
  file_ = fopen(path, "r");
  lines_.attach(file_);
  if (file_ != nullptr) return 0;
  TAV_REPORT(TavMessageGroup::kConfiguration, "%s", TAV_MSG_CONFIG_OPEN, path);
  return TAV_MSG_NOT_FOUND;
}

char* ConfigLineReader::next() {
  while (char* line = lines_.next()) {
    if (line[0] == '#') continue;
    char* comment = strchr(line, '#');
    if (comment != nullptr) *comment = 0;
    return line;
  }
  return nullptr;
}

uint32_t ConfigLineReader::status() const {
  // An unreadable file ends like an empty one: the passes then report that
  // no server matched.
  const uint32_t status = lines_.status();
  return status == TAV_MSG_NO_MEMORY ? status : 0;
}
