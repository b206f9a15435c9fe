// Whole lines of a configuration file, however long, and what a failure
// to open or read a configuration file means to a run.
//
// Every configuration file goes through this reader, or at least through
// its rule for failures. It opens files the one way they are all opened
// (tav_open_config_file: regular files only, never blocking), and knows the
// file's path and the number of the line it handed out last, so that
// messages can point at "file:line".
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
//
// One rule for failures, whichever reader meets them. A failure to open or
// to read a file is the file's own when it tells something about the file:
// it does not exist, permission is denied, it is not a regular file, its
// reading fails part way (an I/O error). The file then counts as not read,
// and its reader says what that means: an included file is skipped with a
// warning; without the main file, an object file or a server.xml the run
// cannot know what it would be asked for. A failure for want of the
// process's or the system's resources (descriptors: EMFILE, ENFILE;
// memory: ENOMEM) tells nothing about the file: wherever it happens the run
// fails, and the reader's record names the file.
#ifndef PROXY_ADMINSVC_COMMON_TAV_LINE_READER_H
#define PROXY_ADMINSVC_COMMON_TAV_LINE_READER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <quorvel/tav_string.h>

#include "tav_byte_buffer.h"

// True when a failure with `error` (an errno value, or
// TAV_ERROR_NOT_REGULAR) is the file's own; false for a want of descriptors
// or memory.
bool tav_file_failure_is_own(int error);

// A run's result for a failure with `error`: TAV_MSG_NO_MEMORY for memory,
// else TAV_MSG_NOT_FOUND.
uint32_t tav_file_failure_result(int error);

// The reason of a failure for a record, in `buffer` (`size` bytes): the
// error's text (tav_open_error_text), followed for a failed read by where
// it failed ("Input/output error after line 12"; `line` 0: before the
// first line was read, or where lines are not counted). Returns `buffer`.
const char* tav_file_failure_text(int error, bool reading, long line,
                                  char* buffer, size_t size);

// The files a reading passed over because they could not be opened or
// read for a reason of their own (an included file or directory, an
// instance's server.xml), each after a warning that said why. A record
// that the reading found no server for a name names them too: the cause
// is most often there, and the warnings may be in the log only, or many.
//
// While one lives, tav_note_unread_file notes to it (to the one made last,
// when several live); a file noted while none lives is not kept. A reading
// that may report no server makes one for its length.
class TavUnreadFiles {
 public:
  TavUnreadFiles();
  ~TavUnreadFiles();
  TavUnreadFiles(const TavUnreadFiles&) = delete;
  TavUnreadFiles& operator=(const TavUnreadFiles&) = delete;

  // What a record adds for them, a sentence after one: "" when none were
  // noted, else ` 1 file could not be read: "PATH" (REASON).` or
  // ` 3 files could not be read, the first "PATH" (REASON).` Null when it
  // cannot be held.
  const char* text();

 private:
  friend void tav_note_unread_file(const char* path, const char* reason);

  TavUnreadFiles* outer_;
  unsigned count_ = 0;
  TavLCPString first_;  // the first file and its reason, as text() shows it
  bool failed_ = false;
  TavLCPString text_;
};

// Notes that `path` is passed over for `reason` (see TavUnreadFiles).
void tav_note_unread_file(const char* path, const char* reason);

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
  // reads as an empty file. `st`, when given, receives the file's status
  // (for telling files apart by device and inode).
  [[nodiscard]] bool open(const char* path, struct stat* st = nullptr);

  // Reads a file open() opened to its end without handing out lines, then
  // starts again at its beginning: for a caller that must take no line of
  // a file that cannot be read whole. False when the reading fails, which
  // status(), error() and failure() then tell as for a failure while
  // reading lines.
  [[nodiscard]] bool readThrough();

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

  // 0 while reading and at the end of the file; after a failure to open or
  // read it, or to hold a line, the run's result for it
  // (tav_file_failure_result): TAV_MSG_NO_MEMORY, TAV_MSG_NOT_FOUND.
  [[nodiscard]] uint32_t status() const { return status_; }
  // Why the file could not be opened or read: an errno value (ENOMEM when
  // a line could not be held), or TAV_ERROR_NOT_REGULAR
  // (<kztav/tav_file.h>); 0 while all is well.
  int error() const { return error_; }
  // Whether the failure came from opening or reading the file, as the
  // system told it; false while all is well, and when the reader could
  // not hold a line or the path (TAV_MSG_NO_MEMORY, nothing to say about
  // the file).
  bool fileFailed() const { return fileFailed_; }
  // Whether the failure is the file's own (tav_file_failure_is_own).
  bool failureIsOwn() const {
    return fileFailed_ && tav_file_failure_is_own(error_);
  }
  // The failure as a short text for messages ("not a regular file", "Is a
  // directory", "Input/output error after line 12", ...); "" while all is
  // well. Valid until the reader changes.
  const char* failure() const;

 private:
  // Reads the next block after what the buffer holds; false when nothing
  // more came (the end, a failure, or no memory: status_ and atEnd_ tell).
  bool fill();
  void close();
  // Notes a failure of the file with `error`; `reading`: while reading,
  // not opening.
  void failFile(int error, bool reading);
  // Notes that memory ran out holding a line or the path.
  void failMemory();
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
  bool fileFailed_ = false;  // the failure came from the file
  bool readFailed_ = false;  // ... while reading it
  mutable char failure_[128];
};

#endif  // PROXY_ADMINSVC_COMMON_TAV_LINE_READER_H
