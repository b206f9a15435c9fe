// Whole lines of a configuration file, however long.
//
// A line is handed out without its ending: the line feed, and a carriage
// return just before it (or at the very end of the file), belong to the
// ending, so files written with CRLF read like the others. The file is read
// in blocks into one buffer, which is reused for every line and grows only
// with the longest line, never with the file; a line is handed out where
// it lies in the buffer, without a copy.
#ifndef PROXY_ADMINSVC_COMMON_TAV_LINE_READER_H
#define PROXY_ADMINSVC_COMMON_TAV_LINE_READER_H

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

class TavLineReader {
 public:
  // `file` stays the caller's to close; null reads as an empty file.
  explicit TavLineReader(FILE* file = nullptr) : file_(file) {}
  ~TavLineReader();
  TavLineReader(const TavLineReader&) = delete;
  TavLineReader& operator=(const TavLineReader&) = delete;

  // Starts reading `file` from its current position. Reading goes ahead
  // of the lines handed out, by up to a block.
  void attach(FILE* file) {
    file_ = file;
    status_ = 0;
    start_ = 0;
    end_ = 0;
    atEnd_ = false;
  }

  // The next line, NUL-terminated, in a writable buffer valid until the
  // next call (callers may cut it in place); null at the
  // end of the file or when reading failed (status() tells which).
  char* next();
  // Length of the line last returned (a line may hold NUL bytes; the rules
  // that read it see the text up to the first one).
  size_t length() const { return length_; }
  // 0 while reading and at the end of the file; TAV_MSG_NO_MEMORY when a
  // line could not be held; TAV_MSG_NOT_FOUND when the file could not be
  // read (a directory opened as a file, an I/O error).
  uint32_t status() const { return status_; }

 private:
  // Reads the next block after what the buffer holds; false when nothing
  // more came (the end, a failure, or no memory: status_ and atEnd_ tell).
  bool fill();

  FILE* file_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t start_ = 0;  // where the next line begins in the buffer
  size_t end_ = 0;    // how much of the buffer holds the file's bytes
  bool atEnd_ = false;
  size_t length_ = 0;
  uint32_t status_ = 0;
};

#endif  // PROXY_ADMINSVC_COMMON_TAV_LINE_READER_H
