// mod_macro's templates: a <Macro NAME PARAM...> ... </Macro> block is
// kept as text and never read as configuration; a "Use NAME ARG..." line
// stands for the block's lines with each parameter replaced by its
// argument, read in the Use line's place.
//
// As the server does it (mod_macro of Apache 2.4):
//   - A macro's name is compared without regard to ASCII letter case; a
//     later definition of the same name replaces the earlier one (with a
//     warning), "UndefMacro NAME" ends it.
//   - Parameters are words (quotes as the server reads them,
//     apache_word.h); they should begin with "$", "%" or "@" (a warning
//     otherwise), must differ (the definition is refused otherwise), and a
//     parameter that is the start of another draws a warning.
//   - The block's lines are kept as written; a <Macro> inside the block
//     nests (its </Macro> does not end the outer one). The end of the file
//     before </Macro> refuses the definition.
//   - Use takes exactly as many arguments as the macro has parameters.
//     In each line, from its start, the longest parameter found at a place
//     is replaced by its argument and the text after the replacement is
//     looked at next, so an argument is never replaced again. A parameter
//     that begins with "@" is replaced by its argument in double quotes,
//     with its double quotes and backslashes escaped; the others by the
//     argument as it is. An empty argument draws a warning.
//   - The lines of an expansion are read like any other, where the Use
//     line stands: variables, conditions, Include, another Use (a Use of a
//     macro being expanded is refused: no recursion) and definitions.
//
// Bounds: a line longer than kMaxLine after substitution refuses the Use,
// as the server does; so do an expansion longer than kMaxText and a Use
// nested deeper than kMaxDepth (the server sets neither bound). A block
// longer than kMaxText is refused at its definition. Refused lines come
// back as TAV_MSG_LINE_IGNORED with problem() saying why; warnings (the
// server's, none of them refusing anything) as warnings().
#ifndef PROXY_ADMINSVC_APACHE_APACHE_MACRO_H
#define PROXY_ADMINSVC_APACHE_APACHE_MACRO_H

#include <stddef.h>
#include <stdint.h>

#include <kztav/tav_alloc.h>
#include <quorvel/tav_string.h>

#include "tav_byte_buffer.h"
#include "directive_parse.h"
#include "tav_name_index.h"

// What a line is to the macros: the first word, blanks before it passed
// over, in any letter case.
struct TavMacroLine {
  enum Type : uint8_t {
    kNone,
    kDefine,    // <Macro ...>
    kEnd,       // </Macro>
    kUse,       // Use ...
    kUndefine,  // UndefMacro ...
  };
  Type type = kNone;
  TavTextRange args;    // up to the last ">" of a <Macro> line, blanks trimmed
  bool closed = false;  // a <Macro> line: its ">" is there
};
TavMacroLine tav_macro_line(const char* line, size_t length);

class TavMacros {
 public:
  static constexpr size_t kMaxLine = 8191;
  static constexpr size_t kMaxText = 64 * 1024;
  static constexpr int kMaxDepth = 32;

  explicit TavMacros(TavAllocator* allocator = nullptr);
  TavMacros(const TavMacros&) = delete;
  TavMacros& operator=(const TavMacros&) = delete;

  // --- Definitions.
  // A <Macro> line read as configuration, at `line` of the caller's file
  // `file`: the lines after it are the block's (add()) until its
  // </Macro>. 0; TAV_MSG_LINE_IGNORED when the definition is refused (its
  // block is still taken, and dropped); TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t define(const TavMacroLine& start, unsigned file,
                                long line);
  // True while a block is being taken: every line goes to add().
  bool defining() const { return defining_; }
  // One line of the block, as read (continuations joined, no variable
  // expanded). *ended tells that it was the block's </Macro>: the macro
  // is defined then, unless refused (TAV_MSG_LINE_IGNORED).
  [[nodiscard]] uint32_t add(const char* line, size_t length, bool* ended);
  // The file ended before the block did: the definition is dropped.
  // Returns TAV_MSG_LINE_IGNORED with problem() when a block was open.
  uint32_t endOfFile();
  // Where the definition being taken (or last taken) starts: the caller's
  // file and line of its <Macro>.
  unsigned definingFile() const { return file_; }
  long definingLine() const { return line_; }
  // An UndefMacro line's arguments. 0, or TAV_MSG_LINE_IGNORED (no such
  // macro).
  [[nodiscard]] uint32_t undefine(TavTextRange args);

  // --- Expansions.
  // A Use line's arguments (variables expanded), at `line` of `file`:
  // the macro's lines, substituted, come from next() from now on, ahead
  // of those of the expansions already open. `tag` is the caller's (the
  // level of its files it is on), handed back by tag(). 0;
  // TAV_MSG_LINE_IGNORED when refused (nothing to read then);
  // TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t use(TavTextRange args, unsigned file, long line,
                             int tag);
  // True while an expansion is open.
  bool expanding() const { return depth_ != 0; }
  // The innermost open expansion's tag.
  int tag() const { return frames_[depth_ - 1].tag; }
  // The next line of the innermost open expansion (writable, NUL-
  // terminated, valid until this expansion's next line), or null when it
  // has none left: it is closed then, and the one around it, if any, is
  // the innermost.
  char* next(size_t* length);

  // Where the line last handed out comes from.
  struct Origin {
    const char* macro;  // its name as defined
    long bodyLine;      // counted from 1 in the block
    unsigned definedFile;
    long definedLine;
    unsigned usedFile;  // the Use line
    long usedLine;
  };
  Origin origin() const;

  // Why the last call refused its line; valid until the next call.
  const char* problem() const { return problem_.getData(); }
  // The warnings of the last call, "; "-separated ("" when none).
  const char* warnings() const { return warnings_.getData(); }

 private:
  struct Macro {
    uint32_t name, nameLength;  // in texts_, as written
    uint32_t params;            // in texts_: count NUL-terminated names
    uint32_t paramCount;
    uint32_t order;             // in order_: the parameters, longest first
    uint32_t body, bodyLength;  // in texts_: lines, each NUL-terminated
    unsigned file;
    long line;
  };
  struct Frame {
    uint32_t macro = 0;
    int tag = 0;
    unsigned file = 0;
    long line = 0;
    long bodyLine = 0;
    size_t at = 0;  // the next line in text
    TavByteBuffer text;
    TavByteBuffer args;  // the arguments, each NUL-terminated
  };

  // More parameters than this refuse a definition.
  static constexpr uint32_t kMaxParams = 1000;

  uint32_t refuse(const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void start();
  // The macro the first word of *args names, for `directive`'s record
  // when there is none; *args is left after the name. 0 with *index set;
  // TAV_MSG_LINE_IGNORED.
  uint32_t named(const char* directive, TavTextRange* args, uint32_t* index);
  uint32_t fileDefinition();
  // Appends `line`, substituted, and a NUL to the frame's text. False for
  // want of memory; *fits goes false when the line grows past kMaxLine.
  bool substitute(Frame& frame, const char* line, size_t length, bool* fits);

  TavNameIndex names_;
  TavByteBuffer texts_;
  TavRecordArray<Macro> macros_;
  TavRecordArray<uint32_t> order_;

  // The definition being taken.
  bool defining_ = false;
  bool refused_ = false;  // its block is dropped at its end
  unsigned nesting_ = 0;
  TavByteBuffer block_;
  TavByteBuffer params_;
  uint32_t paramCount_ = 0;
  TavLCPString name_;
  unsigned file_ = 0;
  long line_ = 0;

  Frame frames_[kMaxDepth];  // their buffers from the C library heap
  int depth_ = 0;
  // The use being made: where each argument starts in the frame's args,
  // the parameters (in their order), the order substitution tries them
  // in (longest first), and the bytes a parameter can begin with.
  TavRecordArray<uint32_t> argAt_;
  TavRecordArray<TavTextRange> useParams_;
  TavRecordArray<uint32_t> useOrder_;
  bool first_[256] = {};

  TavLCPString problem_;
  TavLCPString warnings_;
};

#endif  // PROXY_ADMINSVC_APACHE_APACHE_MACRO_H
