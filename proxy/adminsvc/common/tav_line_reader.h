// Whole lines of a configuration file, however long.
//
// Every configuration file goes through this reader. It opens files the one
// way they are all opened (tav_open_config_file: regular files only, never
// blocking), and knows the file's path and the number of the line it
// handed out last, so that messages can point at "file:line".
//
// A line is handed out without its ending: the line feed, and a carriage
// return just before it (or at the very end of the file), belong to the
// ending, so files written with CRLF read like the others. A line holding a
// NUL byte is skipped with a warning naming the file and the line
// (tav_report_nul_line): the rules read lines as C strings, so the text
// after the NUL would vanish unseen. The file is read in blocks into one
// buffer, which is reused for every line and grows only with the longest
// line, never with the file; a line is handed out where it lies in the
// buffer, without a copy.
#ifndef PROXY_ADMINSVC_COMMON_TAV_LINE_READER_H
#define PROXY_ADMINSVC_COMMON_TAV_LINE_READER_H

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include <quorvel/tav_string.h>

#include "tav_byte_buffer.h"

class TavLineReader {
 public:
  // Reads `file` from its current position; see attach().
  explicit TavLineReader(FILE* file = nullptr, const char* name = nullptr) {
    attach(file, name);
  }
  ~TavLineReader();
  TavLineReader(const TavLineReader&) = delete;
  TavLineReader& operator=(const TavLineReader&) = delete;

  // Opens `path` (closing the file opened before, if any). False when it
  // cannot be opened: error() and failure() then tell why, and the reader
  // reads as an empty file.
  [[nodiscard]] bool open(const char* path);

  // Starts reading `file` from its current position; it stays the caller's
  // to close, and null reads as an empty file. `name` stands for its path
  // in messages. Reading goes ahead of the lines handed out, by up to a
  // block.
  void attach(FILE* file, const char* name = nullptr);

  // The next line, NUL-terminated, in a writable buffer valid until the
  // next call (callers may cut it in place); null at the end of the file or
  // when reading failed (status() tells which).
  char* next();
  // Length of the line last returned; it holds no NUL byte.
  size_t length() const { return length_; }
  // Number of the line last returned, counting from 1 (skipped lines
  // count); 0 before the first.
  long lineNumber() const { return lineNumber_; }
  // The path of the file (or the name given to attach()).
  const char* path() const { return path_.getData(); }

  // 0 while reading and at the end of the file; TAV_MSG_NO_MEMORY when a
  // line could not be held; TAV_MSG_NOT_FOUND when the file could not be
  // opened or read.
  [[nodiscard]] uint32_t status() const { return status_; }
  // Why the file could not be opened or read: an errno value, or
  // TAV_ERROR_NOT_REGULAR (<kztav/tav_file.h>); 0 while all is well.
  int error() const { return error_; }
  // error() as a short text for messages ("not a regular file", "Is a
  // directory", ...).
  const char* failure() const;

 private:
  // Reads the next block after what the buffer holds; false when nothing
  // more came (the end, a failure, or no memory: status_ and atEnd_ tell).
  bool fill();
  void close();
  // Where the first NUL byte at or after start_ lies, looked for from
  // `from`; kNoNul when none.
  void findNul(size_t from);

  static constexpr size_t kNoNul = ~static_cast<size_t>(0);

  FILE* file_ = nullptr;
  bool ownsFile_ = false;
  TavLCPString path_;
  // The file's bytes read so far and not yet handed out, from start_ on.
  TavByteBuffer buffer_;
  size_t start_ = 0;  // where the next line begins in the buffer
  // The first NUL byte of the file's bytes at or after start_: looked for
  // once per block, so lines need no look of their own.
  size_t nul_ = kNoNul;
  bool atEnd_ = false;
  size_t length_ = 0;
  long lineNumber_ = 0;
  int nulLines_ = 0;  // warnings given for this file
  uint32_t status_ = 0;
  int error_ = 0;
};

#endif  // PROXY_ADMINSVC_COMMON_TAV_LINE_READER_H
