// The lines of an Apache configuration as the server reads them: the main
// file, with the files each Include names read in place of the Include
// line, variables expanded, continuation lines joined, comments gone.
//
// Both passes of the configuration reader take their lines from here, so
// the rules below hold for every directive they look at:
//
//   - A line that ends with a backslash goes on with the next line (the
//     backslash and the line ending drop out), as Apache reads it.
//   - A line whose first character is "#" is skipped; any other line ends
//     at its first "#" that does not lie between a pair of double quotes.
//   - "Define NAME value" makes "${NAME}" stand for `value` in every later
//     line, in whatever file; "UnDefine NAME" ends that. A "${NAME}" that
//     is not defined stays as written, and so does one whose Define gave
//     no value (Apache keeps such a name for <IfDefine> only). The
//     environment of the process is never consulted.
//   - "ServerRoot dir" changes the directory that relative paths start
//     from (at first the one given to open()); a relative ServerRoot starts
//     from the one in force.
//   - "Include pattern" and "IncludeOptional pattern" read the files the
//     pattern names (include_paths.h), relative to the server root in
//     force. An Include that names no file, a file that cannot be read
//     whole for a reason of its own (tav_line_reader.h: it is read to its
//     end before any of its lines is taken, so none is), a file that would
//     include itself and an Include nested more than kTavMaxIncludeDepth
//     files deep each leave one warning naming the file and line of the
//     Include, and the reading goes on after it; IncludeOptional is silent
//     when it names nothing.
//   - The main file that cannot be read, and any file or include directory
//     that cannot be opened or read for want of descriptors or memory, end
//     the reading with a record naming the file (TAV_MSG_CONFIG_OPEN) and a
//     failure (status()).
//
// These five directives are known by the first word of a line, in any
// letter case, and the source keeps their lines to itself. Every other line
// is handed out, whatever it holds. At most one file per level of Include
// is open at a time.
#ifndef PROXY_ADMINSVC_APACHE_CONFIG_SOURCE_H
#define PROXY_ADMINSVC_APACHE_CONFIG_SOURCE_H

#include <stdint.h>
#include <sys/types.h>

#include <kztav/tav_alloc.h>
#include <quorvel/tav_string.h>

#include "include_paths.h"
#include "tav_byte_buffer.h"
#include "tav_line_reader.h"
#include "tav_text.h"

// Where a configuration starts.
struct TavApacheConfig {
  const char* mainFile;    // read first
  const char* serverRoot;  // where relative paths start until a ServerRoot
};

// `out` set to `path` (its first `length` characters) as written when it
// is absolute, else taken from `serverRoot` in clean form, as Apache folds
// it (tav_clean_path). An empty path stays empty. False when `out` cannot
// hold it.
[[nodiscard]] bool tav_apache_resolve(const char* serverRoot, const char* path,
                                      size_t length, TavLCPString* out);

class TavApacheConfigSource {
 public:
  TavApacheConfigSource() = default;
  TavApacheConfigSource(const TavApacheConfigSource&) = delete;
  TavApacheConfigSource& operator=(const TavApacheConfigSource&) = delete;
  ~TavApacheConfigSource();

  // Starts at the main file. 0; when it cannot be opened, the run's result
  // for that (tav_file_failure_result) after reporting TAV_MSG_CONFIG_OPEN;
  // TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t open(const TavApacheConfig& config);

  // The next line, in a writable buffer valid until the next call; null at
  // the end of the configuration, or after a failure (status()).
  char* next();
  // The length of the line last handed out (it holds no NUL), and how
  // many blanks and tabs begin it.
  size_t length() const { return lineLength_; }
  size_t indent() const { return lineIndent_; }

  // 0 at the end of the configuration; TAV_MSG_NO_MEMORY when a line, a
  // path or a variable could not be held; after a file that could not be
  // read (reported), the run's result for it.
  [[nodiscard]] uint32_t status() const { return status_; }

  // Where the line last handed out starts: its file and line number,
  // counted from 1. The name stays valid while the source lives.
  TavOrigin origin() const { return origin_; }

  // The files read so far, in the order they were opened (the main file
  // first; a file read twice counts twice). The names stay valid while the
  // source lives.
  unsigned fileCount() const { return static_cast<unsigned>(files_.size()); }
  const char* fileName(unsigned index) const { return files_[index]; }

  // The directory relative paths start from now: the last ServerRoot read,
  // or the one given to open().
  const char* serverRoot() const { return serverRoot_.getData(); }

  // tav_apache_resolve from the server root in force now.
  [[nodiscard]] bool resolve(const char* path, size_t length,
                             TavLCPString* out) const {
    return tav_apache_resolve(serverRoot_.getData(), path, length, out);
  }

 private:
  // A file being read, at one level of Include, and what its Include still
  // has to read after it.
  struct Level {
    TavLineReader lines;
    const char* name = nullptr;  // as fileName() has it
    unsigned lineNumber = 0;
    dev_t device = 0;
    ino_t inode = 0;
    TavIncludeList pending;
    TavOrigin site;  // the Include that opened this level
  };

  // Keeps `path` among the files read; its name as fileName() has it, or
  // null for want of memory.
  const char* keepName(const char* path);
  // Reports that the file `path` could not be opened or read, as `lines`
  // failed, and says whether the reading goes on: an included file that
  // failed for a reason of its own is skipped (`site`: its Include); any
  // other failure ends the reading (memory for a line without a record).
  bool goesOnAfter(const TavLineReader& lines, const char* path,
                   const TavOrigin* site);
  char* physicalLine(Level& level);
  char* joinContinuations(Level& level, char* line);
  bool expand(char** line);
  // True when the line was one of the source's own directives.
  bool ownDirective(char* line);
  void include(const char* pattern, bool optional);
  bool openNext(int depth);
  bool setServerRoot(const char* path, size_t length);
  bool define(const char* name, size_t nameLength, const char* value,
              size_t valueLength);
  void undefine(const char* name, size_t nameLength);
  bool fail(uint32_t code) {
    status_ = code;
    return false;
  }

  Level levels_[kTavMaxIncludeDepth + 1];
  int depth_ = -1;  // index of the level being read
  uint32_t status_ = 0;
  TavOrigin origin_;
  size_t lineLength_ = 0;
  size_t lineIndent_ = 0;

  TavLCPString serverRoot_;
  // Each name in a block of its own, so that an origin may keep it.
  TavRecordArray<char*> files_;

  // Lines made here rather than in a reader's buffer.
  TavByteBuffer joined_;
  TavByteBuffer expanded_;
  // The values of a directive's words, where escapes drop out.
  TavByteBuffer firstWord_;
  TavByteBuffer secondWord_;

  // Variables: name and value texts, newest last.
  struct Variable {
    uint32_t name;  // offset in variableText_
    uint32_t nameLength;
    uint32_t value;
    uint32_t valueLength;
    bool live;
  };
  TavByteBuffer variableText_;
  TavRecordArray<Variable> variables_;
  size_t liveVariables_ = 0;
};

#endif  // PROXY_ADMINSVC_APACHE_CONFIG_SOURCE_H
