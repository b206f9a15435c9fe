// An iPlanet object file (obj.conf) read as the server's own reader reads
// it, one directive at a time.
//
//   <Object name="default">
//   NameTrans fn="pfx2dir" from="/cgi-bin" dir="/opt/cgi"
//       name="cgi"                       <- a line of more parameters
//   <If $uri =~ "^/beta">
//     NameTrans fn=document-root root="/srv/beta"
//   </If>
//   </Object>
//
// The rules (the server's version 7 reader; 6.x files read alike):
//   - Blanks, tabs and line ends separate words; a line may be indented.
//   - A directive (AuthTrans, NameTrans, PathCheck, ObjectType, Service,
//     Error, AddLog, Route, DNS, Connect, Filter, Input, Output; letter case
//     aside, and a word that begins with one of these names is that
//     directive) is the first word of its line, inside an <Object>.
//   - Its parameters are name=value pairs in any order, blanks allowed
//     around "="; they go on over the following lines as long as such a
//     line begins with a name followed by "=". A value is a word (it ends
//     at a blank or at any of \ ' " { } < = >) or a double-quoted string.
//   - In a double-quoted string \" is a quote, \\ a backslash, \n \r \t \f
//     \b \a \e \cX \xHH \0ooo what C makes of them, \$ a dollar that is
//     not a variable ("$$" to the variables' reader); any other backslash
//     is an error. A backslash at the end of a line goes on with the next
//     line; a string that reaches the end of its line otherwise is left
//     open. A value holding a NUL character ends there.
//   - "#" where a word would begin starts a comment up to the end of the
//     line. After a directive's parameters on the same line it is an error.
//   - Every directive has exactly one fn parameter.
//   - Containers: <Object name=... ppath=...> (at least one of the two; no
//     Object in an Object), and inside one <If expression>, <ElseIf
//     expression> and <Else> (ElseIf and Else right after the end of an If
//     or ElseIf) and <Client name=value ...> (no Client in a Client); tag
//     names in any letter case, "<" right before the name, each closed by
//     its </Name>. An expression runs to the first ">" outside quotes and
//     brackets.
// Where the server refuses the whole file, this reader reports the line and
// the reason and reads on: the broken directive (with the lines that go on
// with it) or tag is left out, the rest is read.
//
// Differences from the server, kept on purpose: a parameter name that ends
// the first line of its own (the "=" only on the next) ends the directive
// instead; containers nest at most kTavObjMaxNesting deep.
//
// Memory: one line of the file (TavLineReader) and one directive's
// parameters at a time, whatever the size of the file.
#ifndef PROXY_ADMINSVC_IPLANET_OBJ_CONF_SYNTAX_H
#define PROXY_ADMINSVC_IPLANET_OBJ_CONF_SYNTAX_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <quorvel/tav_string.h>

#include "tav_byte_buffer.h"
#include "tav_line_reader.h"

constexpr int kTavObjMaxNesting = 64;

enum class TavObjDirectiveKind : unsigned char {
  kAuthTrans,
  kNameTrans,
  kPathCheck,
  kObjectType,
  kService,
  kError,
  kAddLog,
  kRoute,
  kDns,
  kConnect,
  kFilter,
  kInput,
  kOutput,
};

// One parameter; both texts NUL-terminated, valid until the next call to
// TavObjConfReader::next().
struct TavObjParam {
  const char* name;
  const char* value;  // unescaped; "$$" for a "\$"
};

// A directive as the reader hands it out; valid until the next call to
// TavObjConfReader::next().
struct TavObjDirective {
  TavObjDirectiveKind kind;
  const char* name;  // as the server spells it: "NameTrans"
  long line;         // where its name stands
  unsigned object;   // the <Object> it is in, counted from 1 in file order
  bool inDefaultObject;
  // <If>, <ElseIf>, <Else> and <Client> containers around it: the server
  // runs it only for some requests.
  unsigned conditions;
  size_t paramCount;

  // The value of the first parameter called `name`, or null.
  const char* param(const char* name) const;
  // The parameters in file order: start with *cursor 0; false after the
  // last.
  bool nextParam(size_t* cursor, TavObjParam* param) const;

  const char* params;  // name NUL value NUL ..., paramsLength bytes
  size_t paramsLength;
};

enum class TavObjProblemKind {
  kUnknownDirective,  // a word that is neither a directive nor a tag
  kNotFirstOnLine,    // a directive after other words of its line
  kOutsideObject,     // a directive or tag outside any <Object>
  kBadParameter,      // no name, no "=", no value where one must be
  kOpenQuote,         // a string left open at the end of its line
  kBadEscape,         // a backslash the server does not know
  kNoFn,              // a directive without fn, or with two
  kBadTag,            // an unknown tag, or one where it is not allowed
  kUnclosedTag,       // a container not closed by the end of the file
  kUnmatchedClose,    // a closing tag that closes no open container
  kUnexpected,        // any other word where it cannot stand
};

const char* tav_obj_problem_text(TavObjProblemKind kind);

// A line the server would refuse, and why.
struct TavObjProblem {
  TavObjProblemKind kind;
  long line;
  const char* detail;  // the word or tag concerned; may be empty
};

class TavObjConfReader {
 public:
  // `defaultObject`: the name of the object every request starts with
  // (compared without letter case; the first object of that name).
  explicit TavObjConfReader(const char* defaultObject = "default");
  TavObjConfReader(const TavObjConfReader&) = delete;
  TavObjConfReader& operator=(const TavObjConfReader&) = delete;

  // Reads the file at `path` (see TavLineReader::open); false when it
  // cannot be opened (lines() tells why).
  [[nodiscard]] bool open(const char* path);
  // Reads `file` from its current position; it stays the caller's.
  void attach(FILE* file, const char* name);

  enum Event { kDirective, kProblem, kEnd };
  // The next directive or problem, in file order; kEnd at the end of the
  // file, or when reading failed or memory ran out (status()).
  Event next();
  const TavObjDirective& directive() const { return directive_; }
  const TavObjProblem& problem() const { return problem_; }
  // 0 at the end of a file read whole; TAV_MSG_NO_MEMORY, or the line
  // reader's status.
  uint32_t status() const;
  const TavLineReader& lines() const { return lines_; }
  // Of the object the last directive was in: its name and ppath
  // parameters ("" when missing).
  const char* objectName() const { return objectName_.getData(); }
  const char* objectPpath() const { return objectPpath_.getData(); }

 private:
  struct Token;
  enum Mode : unsigned char;
  enum FrameKind : unsigned char;
  struct Frame {
    FrameKind kind;
    long line;
    bool afterIf;  // the last thing inside was a closed If or ElseIf
  };

  void reset();
  bool fetchLine();
  Token peek(size_t at) const;
  void take(const Token& token);
  bool step(const Token& token);
  bool startItem(const Token& token);
  bool paramName(const Token& token);
  bool paramValue(const Token& token);
  bool readString(size_t from);
  bool finishValue(const char* raw, size_t length);
  // Reads the name after "<" or "</"; false (the problem reported) when
  // it names no tag.
  bool tagName(const Token& token, int* kind);
  bool openTag(const Token& token);
  bool closeTag();
  bool scanExpression();
  void pushFrame(FrameKind kind);
  bool emitDirective();
  // Sets the event to a problem; fail() also leaves out the rest of the
  // line (and of a directive being read).
  bool report(TavObjProblemKind kind, long line, const char* detail,
              size_t length);
  bool report(TavObjProblemKind kind, long line, const char* detail);
  bool fail(TavObjProblemKind kind, const char* detail, size_t length);
  bool finish();
  bool appendParamText(const char* text, size_t length);
  Frame* top() { return depth_ > 0 ? &frames_[depth_ - 1] : nullptr; }
  bool inObject() const { return depth_ > 0; }

  TavLineReader lines_;
  TavLCPString defaultObject_;
  bool defaultOk_ = false;
  // The current line, where the next word is looked for, and whether a
  // word was taken from it yet (the server's "first on its line").
  const char* line_ = nullptr;
  size_t length_ = 0;
  size_t pos_ = 0;
  bool haveLine_ = false;
  bool atEof_ = false;
  bool first_ = true;

  Mode mode_;
  Frame frames_[kTavObjMaxNesting];
  int depth_ = 0;
  FrameKind tagKind_;  // the tag whose parameters or expression are read
  long tagLine_ = 0;
  char exprQuote_ = 0;
  int exprNesting_ = 0;
  bool valueInTag_ = false;

  // The directive being read, its parameters and the string being read.
  bool pending_ = false;
  TavObjDirective directive_;
  TavByteBuffer params_;
  TavByteBuffer raw_;
  size_t nameAt_ = 0;  // where the parameter name being read begins
  int fnCount_ = 0;

  unsigned objects_ = 0;
  bool defaultSeen_ = false;
  bool inDefault_ = false;
  TavLCPString objectName_;
  TavLCPString objectPpath_;

  TavObjProblem problem_;
  TavLCPString detail_;
  bool eventReady_ = false;
  Event event_ = kEnd;
  bool finished_ = false;
  uint32_t status_ = 0;
};

#endif  // PROXY_ADMINSVC_IPLANET_OBJ_CONF_SYNTAX_H
