// The environment Debian's apache2ctl starts the server with: the shell
// file <server root>/envvars, which it reads before it runs the server, and
// whose variables the configuration reads as ${NAME} where no Define gives
// the name a value. They are kept in a variable scope (tav_variables.h),
// the one the scope of the Define lines falls back on.
//
// The file is a shell script; only its plain assignments are taken, as the
// shell would make them:
//   - a line that begins (in its first column: lines inside an `if` are
//     indented and are not taken) with NAME=value, with several of them
//     separated by blanks, or with "export" and such words (an exported
//     name without "=value" stays as it is);
//   - "unset NAME..." at the start of a line takes the names out;
//   - a value is made of unquoted text, '...' (taken as written) and "..."
//     pieces; a backslash escapes the character after it (in "...": only
//     $ ` " \); $NAME and ${NAME} are replaced by the value set before, or
//     by nothing when the file set none (as the shell does for a variable
//     not set; the process's own environment is never read);
//   - anything else skips the whole line: commands, `if`, command
//     substitution ($(...), `...`), ${NAME...} with an operator, special
//     parameters ($1, $?, ...), a ~ to expand, an unclosed quote, a
//     separator (; & | < > ( )), a line continued with a backslash. A
//     "#" that begins a word starts a comment.
//
// A value longer than kMaxValue, or an environment past kMaxTotal, is not
// taken: the line is ignored with a reason for a record.
#ifndef PROXY_ADMINSVC_APACHE_APACHE_ENVVARS_H
#define PROXY_ADMINSVC_APACHE_APACHE_ENVVARS_H

#include <stddef.h>
#include <stdint.h>

#include <kztav/tav_alloc.h>

#include "tav_byte_buffer.h"
#include "tav_line_reader.h"
#include "tav_variables.h"

class TavEnvironment {
 public:
  static constexpr size_t kMaxValue = 64 * 1024;
  static constexpr size_t kMaxTotal = 1024 * 1024;

  explicit TavEnvironment(TavAllocator* allocator = nullptr)
      : value_(allocator), pending_(allocator) {}
  TavEnvironment(const TavEnvironment&) = delete;
  TavEnvironment& operator=(const TavEnvironment&) = delete;

  // Gives NAME the value (both copied). 0; TAV_MSG_LINE_IGNORED with
  // problem() when it is too long to keep; TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t set(const char* name, size_t nameLength,
                             const char* value, size_t valueLength);
  void unset(const char* name, size_t nameLength);
  // The value of NAME (NUL-terminated, valid until the next set), or null
  // when it is not set; *length (when not null) gets its length.
  const char* find(const char* name, size_t nameLength,
                   size_t* length = nullptr) const;
  // The variables set, in the order each was first set.
  const TavVariableScope& scope() const { return scope_; }

  // Takes one line of the file (without its line feed; a carriage return
  // at its end belongs to the ending). 0 with *taken telling whether it
  // was a plain assignment (or unset) and made; TAV_MSG_LINE_IGNORED with
  // problem() when it was one but too long to keep; TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t takeLine(const char* line, size_t length, bool* taken);
  const char* problem() const { return problem_; }

 private:
  // An assignment of the line being read: its name in the line, its value
  // in value_.
  struct Pending {
    uint32_t name, nameLength;
    uint32_t value, valueLength;
  };
  // Reads one assignment's value from *cursor to its end; false for want
  // of memory. *simple goes false when it is more than a plain value.
  bool readValue(const char** cursor, const char* end, bool* simple);
  bool expand(const char** cursor, const char* end, bool* simple);
  bool appendValue(const char* text, size_t length);

  TavVariableScope scope_;
  size_t total_ = 0;  // bytes of the names and values set
  // The line being read.
  TavByteBuffer value_;
  TavRecordArray<Pending> pending_;
  const char* line_ = nullptr;
  bool tooLong_ = false;
  const char* problem_ = nullptr;
};

// Reads the lines of an envvars file `lines` has opened into
// `environment`, line by line (takeLine); each line ignored for its length
// is reported through `ignored` (when not null) with its line number and
// reason. 0; the reader's status when reading the file fails part way;
// TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_read_envvars(
    TavLineReader* lines, TavEnvironment* environment,
    void (*ignored)(void* context, long line, const char* why) = nullptr,
    void* context = nullptr);

#endif  // PROXY_ADMINSVC_APACHE_APACHE_ENVVARS_H
