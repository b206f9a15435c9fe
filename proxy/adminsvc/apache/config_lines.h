// Reads httpd.conf line by line for the configuration passes.
//
// Lines are read whole, whatever their length (TavLineReader): reading a
// long line in pieces would let the tail of a comment act as a directive
// and would lose a keyword that straddles a piece boundary. The line ending
// (a line feed, and a carriage return before it) is not part of the line.
#ifndef PROXY_ADMINSVC_APACHE_CONFIG_LINES_H
#define PROXY_ADMINSVC_APACHE_CONFIG_LINES_H

#include <stdint.h>
#include <stdio.h>

#include "tav_line_reader.h"

class ConfigLineReader {
 public:
  ConfigLineReader() = default;
  ConfigLineReader(const ConfigLineReader&) = delete;
  ConfigLineReader& operator=(const ConfigLineReader&) = delete;
  ~ConfigLineReader();

  // Opens `path` for reading: 0, or TAV_MSG_NOT_FOUND after reporting
  // TAV_MSG_CONFIG_OPEN when it cannot be opened.
  [[nodiscard]] uint32_t open(const char* path);

  // The next line that is not a comment, cut at its first "#", in a
  // writable buffer valid until the next call; null at the end of the file.
  // A line whose first character is "#" is skipped whole.
  char* next();

  // 0 after the end of the file, TAV_MSG_NO_MEMORY when a line could not be
  // held. A read error ends the file like its end does.
  [[nodiscard]] uint32_t status() const;

 private:
  FILE* file_ = nullptr;
  TavLineReader lines_;
};

#endif  // PROXY_ADMINSVC_APACHE_CONFIG_LINES_H
