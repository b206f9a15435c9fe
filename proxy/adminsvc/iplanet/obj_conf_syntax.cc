/*
 * Turns the text of a server's object file into a stream of events: directives, problems, then
 * kEnd. next() runs a state machine: peek() cuts the current line into tokens and step() hands
 * each to the handler for mode_, while strings and expressions that go on over lines are scanned
 * directly. Open containers sit on the frames_ stack, and parameters gather in params_, which
 * directive_ points into when it is emitted. Handlers signal through eventReady_ and status_;
 * next() ignores what they return. After kEnd, status() tells the end of the text from a failure.
 */
#include "obj_conf_syntax.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <kzsvc/tav_messages.h>

namespace {

// The spelling here is what directive_.name and the problem details show, whatever letter case the
// file used.
struct DirectiveName {
  const char* name;
  TavObjDirectiveKind kind;
};

// The server's directives, in the order it tries them.
const DirectiveName kDirectives[] = {
    {"AuthTrans", TavObjDirectiveKind::kAuthTrans},
    {"NameTrans", TavObjDirectiveKind::kNameTrans},
    {"PathCheck", TavObjDirectiveKind::kPathCheck},
    {"ObjectType", TavObjDirectiveKind::kObjectType},
    {"Service", TavObjDirectiveKind::kService},
    {"Error", TavObjDirectiveKind::kError},
    {"AddLog", TavObjDirectiveKind::kAddLog},
    {"Route", TavObjDirectiveKind::kRoute},
    {"DNS", TavObjDirectiveKind::kDns},
    {"Connect", TavObjDirectiveKind::kConnect},
    {"Filter", TavObjDirectiveKind::kFilter},
    {"Input", TavObjDirectiveKind::kInput},
    {"Output", TavObjDirectiveKind::kOutput},
};

// The directive a word names: one whose name begins the word, letter case
// aside (so "nametrans" and "NameTransX" are NameTrans), or null.
const DirectiveName* directiveNamed(const char* word, size_t length) {
  // No name in the table begins another, so at most one entry can match a word and the order does
  // not matter. A new entry that broke this would make the first match win.
  for (const DirectiveName& d : kDirectives) {
    // Setting bit 0x20 folds letter case: 'N' (0x4E) and 'n' (0x6E) both give 0x6E. This is a
    // quick filter and strncasecmp decides. word[0] exists because a word token holds at least one
    // byte.
    if ((word[0] | 0x20) != (d.name[0] | 0x20)) continue;
    const size_t n = strlen(d.name);
    if (length >= n && strncasecmp(word, d.name, n) == 0) return &d;
  }
  return nullptr;
}

// Character classes, looked up once per byte.
enum : unsigned char { kBlank = 1, kEndsWord = 2 };

// Indexed by unsigned char, because a plain char may be negative for bytes above 0x7F and would
// index before the table.
struct CharClasses {
  unsigned char of[256] = {};
  CharClasses() {
    for (const char* c = " \t\n\r\f\v"; *c != 0; ++c)
      of[static_cast<unsigned char>(*c)] = kBlank | kEndsWord;
    // '#' is not in this set, so it begins a comment at the start of a token but is an ordinary
    // character inside a word: "a#b" is one word.
    for (const char* c = "\\'\"{}<=>"; *c != 0; ++c)
      of[static_cast<unsigned char>(*c)] = kEndsWord;
  }
};
const CharClasses kClasses;

bool isBlank(char c) {
  return (kClasses.of[static_cast<unsigned char>(c)] & kBlank) != 0;
}

// Characters that end a word (and cannot begin one).
bool endsWord(char c) {
  return (kClasses.of[static_cast<unsigned char>(c)] & kEndsWord) != 0;
}

// Unlike directiveNamed, this wants the whole word to match, so "IfX" is not the tag If.
bool sameWord(const char* word, size_t length, const char* name) {
  return strlen(name) == length && strncasecmp(word, name, length) == 0;
}

// The -1 for a character that is no hex digit is what ends the digit run of a \x escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const char* tav_obj_problem_text(TavObjProblemKind kind) {
  switch (kind) {
    case TavObjProblemKind::kUnknownDirective: return "unknown directive";
    case TavObjProblemKind::kNotFirstOnLine:
      return "a directive must begin its line";
    case TavObjProblemKind::kOutsideObject: return "outside any <Object>";
    case TavObjProblemKind::kBadParameter: return "malformed parameter";
    case TavObjProblemKind::kOpenQuote: return "quote left open";
    case TavObjProblemKind::kBadEscape: return "unknown backslash escape";
    case TavObjProblemKind::kNoFn: return "needs exactly one fn parameter";
    case TavObjProblemKind::kBadTag: return "tag not allowed here";
    case TavObjProblemKind::kUnclosedTag: return "container not closed";
    case TavObjProblemKind::kUnmatchedClose:
      return "closing tag without its opening tag";
    case TavObjProblemKind::kUnexpected: return "unexpected text";
  }
  return "";
}

// Parameter names are compared with their letter case, unlike directive and tag names. When a name
// is repeated the first one wins.
const char* TavObjDirective::param(const char* wanted) const {
  size_t cursor = 0;
  TavObjParam p;
  while (nextParam(&cursor, &p)) {
    if (strcmp(p.name, wanted) == 0) return p.value;
  }
  return nullptr;
}

// The buffer holds name, NUL, value, NUL, over and over. For fn=pfx2dir the name is at 0, the
// value at 3 and the cursor moves to 3 + 7 + 1 = 11, which is also paramsLength if nothing
// follows. Start with a cursor of 0. The strings point into the buffer and are not copied.
bool TavObjDirective::nextParam(size_t* cursor, TavObjParam* p) const {
  if (*cursor >= paramsLength) return false;
  p->name = params + *cursor;
  p->value = p->name + strlen(p->name) + 1;
  *cursor = static_cast<size_t>(p->value + strlen(p->value) + 1 - params);
  return true;
}

// What the reader is in the middle of.
enum TavObjConfReader::Mode : unsigned char {
  kItem,           // a directive, a tag or a comment may begin
  kParamName,      // a directive's (or tag's) next parameter, or its end
  kParamEquals,    // the "=" after a parameter name
  kParamValue,     // the value after "="
  kString,         // a double-quoted value that goes on over lines
  kExpr,           // an <If> or <ElseIf> expression, up to its ">"
  kElseGt,         // the ">" of <Else
  kCloseGt,        // the ">" of a closing tag
  kSkipLine,       // the rest of a broken line
  kSkipDirective,  // then the lines that went on with a broken directive
};

// The order is tied to kNames in frameName, and tagName tries the kinds from kObject to kElse, so
// a new kind must be added in both places.
enum TavObjConfReader::FrameKind : unsigned char {
  kObject,
  kClient,
  kIf,
  kElseIf,
  kElse,
};

namespace {

const char* frameName(int kind) {
  static const char* const kNames[] = {"Object", "Client", "If", "ElseIf",
                                       "Else"};
  return kNames[kind];
}

}  // namespace

// start and end are offsets into line_. A kSquote token covers the whole quoted text, but kDquote
// is just the opening mark, because a double-quoted string may go on over lines and is left to
// readString.
struct TavObjConfReader::Token {
  enum Kind {
    kEol,
    kComment,
    kWord,
    kDquote,
    kSquote,
    kLt,
    kLtSlash,
    kEq,
    kGt,
    kLBrace,
    kRBrace,
    kBackslash,
  } kind;
  size_t start;
  size_t end;  // just after the token
};

// The name is copied before reset(), because reset() derives status_ from defaultOk_. If the copy
// failed, each later open() or attach() starts in the failed state too, and next() gives kEnd at
// once.
TavObjConfReader::TavObjConfReader(const char* defaultObject) {
  defaultOk_ = defaultObject_.set(defaultObject);
  reset();
}

// Makes the reader ready for another file. params_, tagKind_ and the expression state are not
// touched here, since the start of a directive or tag sets what it uses.
void TavObjConfReader::reset() {
  line_ = nullptr;
  length_ = 0;
  pos_ = 0;
  haveLine_ = false;
  first_ = true;
  mode_ = kItem;
  depth_ = 0;
  pending_ = false;
  objects_ = 0;
  defaultSeen_ = false;
  inDefault_ = false;
  objectName_.reset();
  objectPpath_.reset();
  finished_ = false;
  atEof_ = false;
  eventReady_ = false;
  status_ = defaultOk_ ? 0u : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

bool TavObjConfReader::open(const char* path) {
  reset();
  return lines_.open(path);
}

void TavObjConfReader::attach(FILE* file, const char* name) {
  reset();
  lines_.attach(file, name);
}

uint32_t TavObjConfReader::status() const {
  return status_ != 0 ? status_ : lines_.status();
}

// Each new line sets first_, which take() clears. Whether a word may begin a directive, or ends
// the one before it, depends on that flag.
bool TavObjConfReader::fetchLine() {
  line_ = lines_.next();
  if (line_ == nullptr) return false;
  length_ = lines_.length();
  pos_ = 0;
  haveLine_ = true;
  first_ = true;
  return true;
}

// Looks at the token from `at` on without consuming it, so callers can look two tokens ahead.
// Blanks before it are skipped; callers that forbid a gap compare the token's start with the end
// of the one before.
TavObjConfReader::Token TavObjConfReader::peek(size_t at) const {
  while (at < length_ && isBlank(line_[at])) ++at;
  Token t = {Token::kEol, at, at};
  if (at >= length_) return t;
  const char c = line_[at];
  t.end = at + 1;
  switch (c) {
    case '#':
      t.kind = Token::kComment;
      t.end = length_;
      break;
    case '"': t.kind = Token::kDquote; break;
    case '\'': {
      t.kind = Token::kSquote;
      // A backslash skips the character after it, so \' does not close the quote. That step can
      // pass the end of the line, which is why the end is capped at length_. Such a quote ends
      // with its line even when it is left open.
      size_t i = at + 1;
      while (i < length_ && line_[i] != '\'') i += line_[i] == '\\' ? 2 : 1;
      t.end = i < length_ ? i + 1 : length_;
      break;
    }
    case '<':
      t.kind = Token::kLt;
      if (at + 1 < length_ && line_[at + 1] == '/') {
        t.kind = Token::kLtSlash;
        t.end = at + 2;
      }
      break;
    case '=': t.kind = Token::kEq; break;
    case '>': t.kind = Token::kGt; break;
    case '{': t.kind = Token::kLBrace; break;
    case '}': t.kind = Token::kRBrace; break;
    case '\\': t.kind = Token::kBackslash; break;
    default:
      t.kind = Token::kWord;
      while (t.end < length_ && !endsWord(line_[t.end])) ++t.end;
      break;
  }
  return t;
}

void TavObjConfReader::take(const Token& token) {
  pos_ = token.end;
  first_ = false;
}

// The detail is copied into detail_, so problem_.detail does not depend on the line buffer, but it
// is replaced by the next report. The return value is true so that handlers can return the call
// directly.
bool TavObjConfReader::report(TavObjProblemKind kind, long line,
                              const char* detail, size_t length) {
  problem_.kind = kind;
  problem_.line = line;
  if (!detail_.set(detail, static_cast<int>(length))) detail_.reset();
  problem_.detail = detail_.getData();
  event_ = kProblem;
  eventReady_ = true;
  return true;
}

bool TavObjConfReader::report(TavObjProblemKind kind, long line,
                              const char* detail) {
  return report(kind, line, detail, strlen(detail));
}

// Reports and then recovers at the next line. It reads pending_ before clearing it: a broken
// directive also drops its continuation lines, while a broken tag or stray text costs just the
// rest of its line.
bool TavObjConfReader::fail(TavObjProblemKind kind, const char* detail,
                            size_t length) {
  report(kind, lines_.lineNumber(), detail, length);
  // A broken directive is left out with the lines that go on with it.
  const bool directive = pending_;
  pending_ = false;
  mode_ = directive ? kSkipDirective : kItem;
  pos_ = length_;  // the rest of the line with it
  return true;
}

bool TavObjConfReader::appendParamText(const char* text, size_t length) {
  if (!params_.appendText(text, length)) {
    status_ = TAV_MSG_NO_MEMORY;
    return false;
  }
  return true;
}

TavObjConfReader::Event TavObjConfReader::next() {
  eventReady_ = false;
  while (!eventReady_) {
    // Checked on every turn, so a handler that ran out of memory just sets status_ and returns,
    // and reading stops here.
    if (status_ != 0 || finished_) return kEnd;
    if (!haveLine_ && (atEof_ || !fetchLine())) {
      // Once set, no further line is asked for. Later turns come straight to finish(), which gives
      // one event per call until it sets finished_.
      atEof_ = true;
      if (lines_.status() != 0) {
        // What follows a failed read is unknown: no guess is made of it.
        finished_ = true;
        return kEnd;
      }
      finish();
      continue;
    }
    switch (mode_) {
      // These two modes bypass peek(), which would skip leading blanks that belong to a string and
      // would take a '#' inside one for a comment.
      case kString: readString(pos_); continue;
      case kExpr: scanExpression(); continue;
      default: break;
    }
    const Token t = peek(pos_);
    if (t.kind == Token::kEol) {
      haveLine_ = false;
      continue;
    }
    step(t);
  }
  return event_;
}

bool TavObjConfReader::step(const Token& t) {
  switch (mode_) {
    case kItem: return startItem(t);
    case kParamName: return paramName(t);
    case kParamEquals:
      if (t.kind != Token::kEq)
        return fail(TavObjProblemKind::kBadParameter, line_ + t.start,
                    t.end - t.start);
      take(t);
      mode_ = kParamValue;
      return false;
    case kParamValue: return paramValue(t);
    case kElseGt:
    case kCloseGt: {
      if (t.kind != Token::kGt)
        return fail(TavObjProblemKind::kBadTag, frameName(tagKind_),
                    strlen(frameName(tagKind_)));
      take(t);
      const bool opens = mode_ == kElseGt;
      mode_ = kItem;
      if (opens) {
        pushFrame(kElse);
        return false;
      }
      return closeTag();
    }
    case kSkipLine:
      pos_ = length_;
      mode_ = kItem;
      return false;
    // fail() dropped the rest of the broken line, so the token here comes from a later line. While
    // lines look like continuations the mode stays; the first other line is handled as a normal
    // item.
    case kSkipDirective: {
      // A line that begins with "name=" went on with the broken directive.
      if (first_ && t.kind == Token::kWord) {
        const Token after = peek(t.end);
        if (after.kind == Token::kEq ||
            (after.kind == Token::kLBrace && after.start == t.end)) {
          pos_ = length_;
          return false;
        }
      }
      mode_ = kItem;
      return startItem(t);
    }
    case kString:
    case kExpr: break;
  }
  return false;
}

// Handles what may stand between directives. The checks come before pending_ is set, so a failure
// in them returns to kItem and does not skip continuation lines.
bool TavObjConfReader::startItem(const Token& t) {
  switch (t.kind) {
    case Token::kComment: take(t); return false;
    case Token::kWord: {
      const DirectiveName* d = directiveNamed(line_ + t.start, t.end - t.start);
      if (d == nullptr)
        return fail(TavObjProblemKind::kUnknownDirective, line_ + t.start,
                    t.end - t.start);
      // False after anything else was taken on this line, such as a tag: in "<If $x> NameTrans
      // fn=a" the directive is reported.
      if (!first_)
        return fail(TavObjProblemKind::kNotFirstOnLine, d->name,
                    strlen(d->name));
      if (!inObject())
        return fail(TavObjProblemKind::kOutsideObject, d->name,
                    strlen(d->name));
      take(t);
      // From here until emitDirective(), fail() or finish(), a directive is being gathered.
      // params_ is cleared now, which ends the life of the strings of the directive emitted
      // before.
      pending_ = true;
      directive_.kind = d->kind;
      directive_.name = d->name;
      directive_.line = lines_.lineNumber();
      params_.clear();
      directive_.paramCount = 0;
      fnCount_ = 0;
      valueInTag_ = false;
      // A directive between </If> and <Else> breaks the chain, so that <Else> is refused. Comments
      // do not touch the flag.
      top()->afterIf = false;
      mode_ = kParamName;
      return false;
    }
    case Token::kLt: return openTag(t);
    case Token::kLtSlash: {
      int kind;
      if (!tagName(t, &kind)) return true;
      tagKind_ = static_cast<FrameKind>(kind);
      mode_ = kCloseGt;
      return false;
    }
    default:
      return fail(TavObjProblemKind::kUnexpected, line_ + t.start,
                  t.end - t.start);
  }
}

// Returns true when a name was taken, the opposite sense of the other handlers: fail() returns
// true, hence the "!" in front of it. The name must follow "<" or "</" with no blank.
bool TavObjConfReader::tagName(const Token& t, int* kind) {
  const Token name = peek(t.end);
  if (name.kind != Token::kWord || name.start != t.end)
    return !fail(TavObjProblemKind::kBadTag, line_ + t.start, t.end - t.start);
  const char* word = line_ + name.start;
  const size_t n = name.end - name.start;
  *kind = -1;
  for (int k = kObject; k <= kElse; ++k)
    if (sameWord(word, n, frameName(k))) *kind = k;
  if (*kind < 0) return !fail(TavObjProblemKind::kBadTag, word, n);
  take(name);
  return true;
}

// Checks where the tag stands before anything is pushed. The frame itself is pushed when the
// closing \">\" is reached, so tagKind_ and tagLine_ carry the kind and the opening line until
// then.
bool TavObjConfReader::openTag(const Token& t) {
  int kind;
  if (!tagName(t, &kind)) return true;
  const char* word = frameName(kind);
  const size_t n = strlen(word);
  if (kind == kObject && inObject())
    return fail(TavObjProblemKind::kBadTag, word, n);
  if (kind != kObject && !inObject())
    return fail(TavObjProblemKind::kOutsideObject, word, n);
  // pushFrame does not check the depth, so this test is what keeps frames_ within its limit.
  if (depth_ == kTavObjMaxNesting)
    return fail(TavObjProblemKind::kBadTag, word, n);
  if (kind == kClient) {
    for (int i = 0; i < depth_; ++i)
      if (frames_[i].kind == kClient)
        return fail(TavObjProblemKind::kBadTag, word, n);
  }
  if (kind == kElseIf || kind == kElse) {
    // Right after the end of an If or ElseIf of the same container.
    if (!top()->afterIf) return fail(TavObjProblemKind::kBadTag, word, n);
  }
  tagKind_ = static_cast<FrameKind>(kind);
  tagLine_ = lines_.lineNumber();
  switch (kind) {
    case kObject:
    case kClient:
      params_.clear();
      valueInTag_ = true;
      mode_ = kParamName;
      break;
    case kIf:
    case kElseIf:
      exprQuote_ = 0;
      exprNesting_ = 0;
      mode_ = kExpr;
      break;
    default: mode_ = kElseGt; break;
  }
  return false;
}

// Opening a container also ends the If chain of the one around it. The new frame takes its line
// from tagLine_, so an expression spread over lines is still reported at its opening tag.
void TavObjConfReader::pushFrame(FrameKind kind) {
  if (depth_ > 0) top()->afterIf = false;
  frames_[depth_++] = Frame{kind, tagLine_, false};
}

// Looks for the innermost open container of the closing tag's kind and drops everything above it.
// With Object, If and Client open, </Object> matches index 0, leaves depth_ at 0 and gives one
// report, for the Client as the innermost.
bool TavObjConfReader::closeTag() {
  int match = depth_ - 1;
  while (match >= 0 && frames_[match].kind != tagKind_) --match;
  if (match < 0)
    return fail(TavObjProblemKind::kUnmatchedClose, frameName(tagKind_),
                strlen(frameName(tagKind_)));
  const bool unclosedInside = match != depth_ - 1;
  const FrameKind inner = frames_[depth_ - 1].kind;
  const long innerLine = frames_[depth_ - 1].line;
  depth_ = match;
  // Set on the container that is now on top, so an <ElseIf> or <Else> can follow there. Closing an
  // Else sets it to false, which ends the chain.
  if (depth_ > 0) top()->afterIf = tagKind_ == kIf || tagKind_ == kElseIf;
  if (depth_ == 0) inDefault_ = false;
  // The containers opened inside it and never closed end with it.
  if (unclosedInside)
    return report(TavObjProblemKind::kUnclosedTag, innerLine, frameName(inner));
  return false;
}

// Serves both directives and tags, told apart by valueInTag_. A tag's parameters run to its ">"
// over any number of lines; a directive has no end mark and ends at the first line that does not
// begin with a parameter. A comment line therefore ends it, and a comment after parameters on the
// same line is a malformed parameter.
bool TavObjConfReader::paramName(const Token& t) {
  if (valueInTag_ && t.kind == Token::kGt) {
    // The end of <Object ...> or <Client ...>.
    take(t);
    mode_ = kItem;
    if (tagKind_ == kClient) {
      pushFrame(kClient);
      return false;
    }
    // A temporary view over params_, to look up the tag's parameters with the same code as a
    // directive's.
    TavObjDirective view = TavObjDirective();
    view.params = params_.data();
    view.paramsLength = params_.size();
    const char* name = view.param("name");
    const char* ppath = view.param("ppath");
    pushFrame(kObject);
    ++objects_;
    // The first object with the default name is the default object; a later one of the same name
    // is not.
    inDefault_ = !defaultSeen_ && name != nullptr &&
                 strcasecmp(name, defaultObject_.getData()) == 0;
    if (inDefault_) defaultSeen_ = true;
    if (!objectName_.set(name != nullptr ? name : "") ||
        !objectPpath_.set(ppath != nullptr ? ppath : "")) {
      status_ = TAV_MSG_NO_MEMORY;
      return true;
    }
    // The server wants a name or a ppath; the object is kept so that its
    // end is found.
    if (name == nullptr && ppath == nullptr)
      return report(TavObjProblemKind::kBadTag, tagLine_, "Object");
    return false;
  }
  if (!valueInTag_ && first_) {
    // A line of more parameters begins with "name=" (or "name{...}=");
    // anything else ends the directive.
    const Token after = t.kind == Token::kWord ? peek(t.end) : t;
    if (t.kind != Token::kWord ||
        !(after.kind == Token::kEq ||
          (after.kind == Token::kLBrace && after.start == t.end))) {
      // The token is not taken. The next call to next() peeks at it again with first_ still set
      // and handles it as an item, after the caller has seen the directive.
      mode_ = kItem;
      return emitDirective();
    }
  }
  if (t.kind != Token::kWord)
    return fail(TavObjProblemKind::kBadParameter, line_ + t.start,
                t.end - t.start);
  take(t);
  size_t end = t.end;
  if (end < length_ && line_[end] == '{') {
    // A subscript, name{'key'}: up to its "}" on the same line.
    int nesting = 0;
    // Quoted text is stepped over so that a brace in it does not count: x{'a}b'} reaches nesting 1
    // at "{", skips 'a}b' and ends at the last "}". The name is stored with its subscript.
    size_t i = end;
    for (; i < length_; ++i) {
      const char c = line_[i];
      if (c == '\'' || c == '"') {
        for (++i; i < length_ && line_[i] != c; ++i)
          if (line_[i] == '\\') ++i;
      } else if (c == '{') {
        ++nesting;
      } else if (c == '}' && --nesting == 0) {
        break;
      }
    }
    if (i >= length_)
      return fail(TavObjProblemKind::kBadParameter, line_ + t.start,
                  length_ - t.start);
    end = i + 1;
    pos_ = end;
  }
  // Kept as an offset into params_, for finishValue to find the name again once the value has been
  // appended.
  nameAt_ = params_.size();
  if (!appendParamText(line_ + t.start, end - t.start)) return true;
  mode_ = kParamEquals;
  return false;
}

bool TavObjConfReader::paramValue(const Token& t) {
  if (t.kind == Token::kWord) {
    take(t);
    return finishValue(line_ + t.start, t.end - t.start);
  }
  if (t.kind == Token::kDquote) {
    take(t);
    raw_.clear();
    return readString(t.end);
  }
  return fail(TavObjProblemKind::kBadParameter, line_ + t.start,
              t.end - t.start);
}

// Reads a double-quoted value from `from` (just after its opening quote, or
// the start of a line that goes on with it) up to its closing quote.
bool TavObjConfReader::readString(size_t from) {
  // raw_ gathers the string across lines with its escapes still in place; finishValue decodes them
  // once the closing quote is found.
  const bool goesOn = mode_ == kString;
  size_t i = from;
  size_t piece = from;
  while (i < length_) {
    // Lines are NUL-terminated and hold no NUL.
    i += strcspn(line_ + i, "\"\\");
    if (i >= length_) break;
    const char c = line_[i];
    if (c == '"') break;
    if (c == '\\') {
      if (i + 1 == length_) {
        // An escaped line end: the string goes on with the next line.
        if (!raw_.append(line_ + piece, i - piece)) {
          status_ = TAV_MSG_NO_MEMORY;
          return true;
        }
        mode_ = kString;
        pos_ = length_;
        haveLine_ = false;
        return false;
      }
      // Steps over the escaped character too, so \" does not close the string.
      i += 2;
      continue;
    }
  }
  if (i >= length_) return fail(TavObjProblemKind::kOpenQuote, "\"", 1);
  if (!raw_.append(line_ + piece, i - piece)) {
    status_ = TAV_MSG_NO_MEMORY;
    return true;
  }
  // Set before finishValue, which moves mode_ on when it succeeds and, through fail(), drops the
  // rest of the line when an escape is bad. Setting them afterwards would undo that.
  pos_ = i + 1;
  mode_ = kParamValue;
  const bool done =
      finishValue(raw_.size() != 0 ? raw_.data() : "", raw_.size());
  // The server counts a word after a string that began on an earlier line
  // as the first of its line.
  if (goesOn) first_ = true;
  return done;
}

// Unescapes a value as the server does and files it after its name.
bool TavObjConfReader::finishValue(const char* raw, size_t length) {
  // Text between escapes is copied in runs: `from` is the start of the run not yet copied, and
  // memchr jumps to the next backslash. An unquoted word holds no backslash and is copied in one
  // piece.
  const size_t before = params_.size();
  size_t nulAt = 0;  // where an escaped NUL ended the value, + 1
  size_t from = 0;
  for (size_t i = 0; i < length; ++i) {
    const void* escape = memchr(raw + i, '\\', length - i);
    if (escape == nullptr) break;
    i = static_cast<size_t>(static_cast<const char*>(escape) - raw);
    if (i > from && !params_.append(raw + from, i - from)) {
      status_ = TAV_MSG_NO_MEMORY;
      return true;
    }
    const char e = i + 1 < length ? raw[i + 1] : 0;
    char out[2] = {0, 0};
    size_t outLength = 1;
    size_t used = 2;
    switch (e) {
      case '\\': out[0] = '\\'; break;
      case '"': out[0] = '"'; break;
      case '\'': out[0] = '\''; break;
      case 'n': out[0] = '\n'; break;
      case 'r': out[0] = '\r'; break;
      case 't': out[0] = '\t'; break;
      case 'f': out[0] = '\f'; break;
      case 'b': out[0] = '\b'; break;
      case 'a': out[0] = '\a'; break;
      case 'e': out[0] = 0x1b; break;
      case '$':
        // A dollar that begins no variable, as the variables' reader
        // writes it.
        out[0] = out[1] = '$';
        outLength = 2;
        break;
      case 'c':
        // A control character: \cA gives 'A' - '@' = 1. Lower-case letters are refused.
        if (i + 2 < length && raw[i + 2] >= '@' && raw[i + 2] <= 'Z') {
          out[0] = static_cast<char>(raw[i + 2] - '@');
          used = 3;
          break;
        }
        return fail(TavObjProblemKind::kBadEscape, raw + i, 2);
      // Takes as many hex digits as follow and keeps the low byte. \x41g gives 'A' and then g, but
      // \x41b reads 0x41b and gives 0x1b.
      case 'x': {
        unsigned value = 0;
        size_t k = i + 2;
        while (k < length && hexValue(raw[k]) >= 0)
          value = value * 16 + static_cast<unsigned>(hexValue(raw[k++]));
        if (k == i + 2) return fail(TavObjProblemKind::kBadEscape, raw + i, 2);
        out[0] = static_cast<char>(value);
        used = k - i;
        break;
      }
      // Octal, with the leading 0 counted among the digits: \0101 gives 65, 'A', and uses 5
      // characters. A bare \0 gives a NUL.
      case '0': {
        unsigned value = 0;
        size_t k = i + 1;
        while (k < length && raw[k] >= '0' && raw[k] <= '7')
          value = value * 8 + static_cast<unsigned>(raw[k++] - '0');
        out[0] = static_cast<char>(value);
        used = k - i;
        break;
      }
      default:
        return fail(TavObjProblemKind::kBadEscape, raw + i,
                    i + 1 < length ? 2 : 1);
    }
    // The 1 is added so that 0 can mean "no NUL". For ab\0cd it is 2 + 1 = 3, and the value is
    // later cut to 2 bytes. Without the cut, nextParam would take "cd" for the next parameter's
    // name. Escapes after the NUL are still checked.
    if (out[0] == 0 && nulAt == 0) nulAt = params_.size() - before + 1;
    if (!params_.append(out, outLength)) {
      status_ = TAV_MSG_NO_MEMORY;
      return true;
    }
    // The loop's own ++i makes up the missing one, so both i and `from` land just after the
    // escape.
    i += used - 1;
    from = i + 1;
  }
  if (from < length && !params_.append(raw + from, length - from)) {
    status_ = TAV_MSG_NO_MEMORY;
    return true;
  }
  // The server keeps C strings: what follows a NUL is no part of the value.
  if (nulAt != 0) params_.truncate(before + nulAt - 1);
  // This NUL ends the pair; nextParam finds the next name right after it.
  if (!params_.append("\0", 1)) {
    status_ = TAV_MSG_NO_MEMORY;
    return true;
  }
  if (!valueInTag_) {
    ++directive_.paramCount;
    if (strcmp(params_.data() + nameAt_, "fn") == 0) ++fnCount_;
  }
  mode_ = kParamName;
  return false;
}

// Finds the ">" that closes the tag without parsing the expression. A ">" inside quotes or
// brackets is passed over: in <If ($n > 3)> the nesting is 1 at the first ">" and 0 at the last.
// exprQuote_ and exprNesting_ are members so that they last from line to line.
bool TavObjConfReader::scanExpression() {
  size_t i = pos_;
  for (; i < length_; ++i) {
    const char c = line_[i];
    if (exprQuote_ != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == exprQuote_) {
        exprQuote_ = 0;
      }
    } else if (c == '"' || c == '\'') {
      exprQuote_ = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++exprNesting_;
    } else if ((c == ')' || c == ']' || c == '}') && exprNesting_ > 0) {
      --exprNesting_;
    } else if (c == '>' && exprNesting_ == 0) {
      break;
    }
  }
  if (i >= length_) {
    pos_ = length_;
    haveLine_ = false;  // the expression goes on with the next line
    return false;
  }
  pos_ = i + 1;
  // Needed when the expression ended on a later line, where first_ is still set: without it a
  // directive right after the ">" would pass as the first on its line.
  first_ = false;
  mode_ = kItem;
  pushFrame(tagKind_);
  return false;
}

// The fn count is checked here because parameters may come in any order and over several lines.
// The problem is reported at the line where the directive began.
bool TavObjConfReader::emitDirective() {
  pending_ = false;
  if (fnCount_ != 1)
    return report(TavObjProblemKind::kNoFn, directive_.line, directive_.name);
  directive_.object = objects_;
  directive_.inDefaultObject = inDefault_;
  // The bottom frame is the Object itself, so what is left is the number of Client, If, ElseIf and
  // Else containers around the directive.
  directive_.conditions = static_cast<unsigned>(depth_ - 1);
  // Set last, when nothing more will be appended to params_. The strings stay usable until the
  // next directive or tag clears it.
  directive_.params = params_.data();
  directive_.paramsLength = params_.size();
  event_ = kDirective;
  eventReady_ = true;
  return true;
}

// At the end of the file: the directive being read, then what was left
// open, one event at a time.
bool TavObjConfReader::finish() {
  // mode_ is reset so that a second call does not report the same unfinished item again and goes
  // on to the open containers.
  const Mode mode = mode_;
  mode_ = kItem;
  if (pending_) {
    // A directive has no end mark, so the end of the file completes it if it was waiting for
    // another parameter. It is emitted before any frame is popped, so its conditions count is
    // still right.
    if (mode == kParamName) return emitDirective();
    pending_ = false;
    if (mode == kString)
      return report(TavObjProblemKind::kOpenQuote, lines_.lineNumber(), "\"");
    return report(TavObjProblemKind::kBadParameter, lines_.lineNumber(),
                  directive_.name);
  }
  switch (mode) {
    case kString:
      return report(TavObjProblemKind::kOpenQuote, lines_.lineNumber(), "\"");
    case kParamName:
    case kParamEquals:
    case kParamValue:
    case kExpr:
    case kElseGt:
    case kCloseGt:
      // A tag that never saw its ">".
      return report(TavObjProblemKind::kUnclosedTag, lines_.lineNumber(),
                    frameName(tagKind_));
    default: break;
  }
  // One frame is popped per call, innermost first, each reported at its opening line. finished_ is
  // set when the stack is empty.
  if (depth_ > 0) {
    const Frame& frame = frames_[--depth_];
    return report(TavObjProblemKind::kUnclosedTag, frame.line,
                  frameName(frame.kind));
  }
  finished_ = true;
  return false;
}
