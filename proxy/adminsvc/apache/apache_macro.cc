/*
 * Sorts configuration lines into macro directives, stores each macro's block as text and turns a
 * Use into lines to read. A definition opens in define(), gathers lines through add(), and at its
 * matching </Macro> fileDefinition() copies it into texts_, order_ and macros_, then files its
 * index under its name in names_. use() finds that index, substitutes the whole body into
 * frames_[depth_] and opens the frame; next() then hands out the lines one by one and closes the
 * frame after the last. Records hold offsets into the shared buffers, not pointers, because those
 * buffers grow with later definitions.
 */
#include "apache_macro.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

#include "apache_word.h"

namespace {

// True when `line` holds `lower` (ASCII letters in any case) at `at`,
// followed by a blank, a ">" (when `closing` allows it) or the end.
bool wordAt(const char* line, size_t length, size_t at, const char* lower,
            size_t wordLength, bool closing) {
  // `at` must not exceed `length`, or this unsigned subtraction wraps; the callers have already
  // found a byte at `at`.
  if (length - at < wordLength || !tav_word_is(line + at, wordLength, lower))
    return false;
  const size_t after = at + wordLength;
  // The end is tested before line[after] is read, since the line need not have a byte there.
  return after == length || tav_is_blank(line[after]) ||
         (closing && line[after] == '>');
}

// The range points into the caller's line and copies nothing; text of blanks alone gives length 0.
TavTextRange trimmed(const char* from, const char* to) {
  while (from < to && tav_is_blank(*from)) ++from;
  while (to > from && tav_is_blank(to[-1])) --to;
  return {from, static_cast<size_t>(to - from)};
}

bool isPrefixed(const char* name) {
  return name[0] == '$' || name[0] == '%' || name[0] == '@';
}

}  // namespace

TavMacroLine tav_macro_line(const char* line, size_t length) {
  TavMacroLine result;
  size_t i = 0;
  while (i < length && tav_is_blank(line[i])) ++i;
  if (i == length) return result;
  if (line[i] == '<') {
    // The byte after the word decides: "<MacroX a>" has an X there, so it is neither a definition
    // nor an end.
    if (wordAt(line, length, i, "</macro", 7, true)) {
      result.type = TavMacroLine::kEnd;
    } else if (wordAt(line, length, i, "<macro", 6, true)) {
      result.type = TavMacroLine::kDefine;
      const char* from = line + i + 6;
      // Looks for the last ">" from the right, so one inside the arguments does not cut them
      // short. For "<Macro M $a>" it stops just past the final ">" and the arguments are "M $a";
      // with no ">" it falls back to `from`, which leaves `closed` false.
      const char* to = line + length;
      while (to > from && to[-1] != '>') --to;
      result.closed = to > from;
      result.args = trimmed(from, result.closed ? to - 1 : line + length);
    }
    return result;
  }
  // Setting bit 0x20 lowers an ASCII capital; just "U" and "u" give "u" this way, so other lines
  // are passed over without a word comparison.
  const char c = static_cast<char>(line[i] | 0x20);
  // A blank or the end must follow, so "UseCanonicalName On" stays ordinary configuration.
  if (c == 'u' && wordAt(line, length, i, "use", 3, false)) {
    result.type = TavMacroLine::kUse;
    result.args = trimmed(line + i + 3, line + length);
  } else if (c == 'u' && wordAt(line, length, i, "undefmacro", 10, false)) {
    result.type = TavMacroLine::kUndefine;
    result.args = trimmed(line + i + 10, line + length);
  }
  return result;
}

TavMacros::TavMacros(TavAllocator* allocator)
    : names_(TavNameIndex::Case::kIgnoreAscii, allocator),
      texts_(allocator),
      macros_(allocator),
      order_(allocator),
      block_(allocator),
      params_(allocator),
      name_(),
      argAt_(allocator),
      useParams_(allocator),
      useOrder_(allocator) {}

// Run first by the calls that can refuse or warn, so problem() and warnings() speak of the latest
// call alone.
void TavMacros::start() {
  problem_.reset();
  warnings_.reset();
}

// Returns the refusal code itself, so a caller can end with `return refuse(...)`. A text over 511
// characters is cut; the callers limit names to 200 so that the reason after them still fits.
uint32_t TavMacros::refuse(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Without room for the reason, the line is still refused.
  if (!problem_.set(text)) problem_.reset();
  return TAV_MSG_LINE_IGNORED;
}

void TavMacros::warn(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A warning that cannot be held is left out; nothing depends on it.
  if (warnings_.getLen() != 0 && !warnings_.append("; ", 2)) return;
  if (!warnings_.append(text, -1)) return;
}

uint32_t TavMacros::define(const TavMacroLine& start, unsigned file,
                           long line) {
  // Written with `this->` because the parameter `start` hides the method.
  this->start();
  // Set before the first check: even when the <Macro> line is refused, the caller must send the
  // following lines to add(), or the block's text would be read as configuration.
  defining_ = true;
  refused_ = false;
  nesting_ = 0;
  block_.clear();
  params_.clear();
  paramCount_ = 0;
  name_.reset();
  file_ = file;
  line_ = line;
  // A refused definition still takes its block, which is never read.
  refused_ = true;
  if (!start.closed) return refuse("<Macro> without its closing \">\"");
  const char* cursor = start.args.text;
  size_t remaining = start.args.length;
  TavApacheWord word;
  if (!tav_apache_next_word(&cursor, &remaining, &word))
    return refuse("<Macro> without a name");
  // params_ serves here as scratch space for the name without its quotes; it is emptied again
  // before the parameters are gathered.
  if (!tav_apache_word_value(word, &params_) || !params_.append("", 1))
    return TAV_MSG_NO_MEMORY;
  // A size of 1 is the NUL alone, as an empty quoted name gives.
  if (params_.size() == 1) return refuse("<Macro> without a name");
  if (!name_.set(params_.data(), static_cast<int>(params_.size() - 1)))
    return TAV_MSG_NO_MEMORY;
  params_.clear();
  while (tav_apache_next_word(&cursor, &remaining, &word)) {
    if (++paramCount_ > kMaxParams)
      return refuse("macro '%.200s' has more than %u parameters",
                    name_.getData(), kMaxParams);
    // Kept as an offset because the appends below can move the buffer; `added` is taken from it
    // afterwards.
    const size_t at = params_.size();
    if (!tav_apache_word_value(word, &params_) || !params_.append("", 1))
      return TAV_MSG_NO_MEMORY;
    const char* added = params_.data() + at;
    const size_t addedLength = params_.size() - at - 1;
    if (addedLength == 0)
      return refuse("macro '%.200s': parameter #%u is empty", name_.getData(),
                    paramCount_);
    if (!isPrefixed(added))
      warn(
          "macro '%.200s': parameter '%.200s' (#%u) does not begin with $, "
          "%% or @",
          name_.getData(), added, paramCount_);
    // Compares the new parameter with each earlier one, so each pair is seen once. `n` is the
    // earlier one's number, counted from 1 as in the messages.
    uint32_t n = 1;
    for (const char* p = params_.data(); p < added; p += strlen(p) + 1, ++n) {
      const size_t length = strlen(p);
      // Equal names are settled first, so the prefix test below finds just true beginnings. With
      // "$a" then "$ab" the first 2 bytes agree and the warning says #1 begins #2; in the reverse
      // order the conditionals swap the names so the shorter still comes first.
      if (length == addedLength && memcmp(p, added, length) == 0)
        return refuse(
            "macro '%.200s': parameters #%u and #%u are both "
            "'%.200s'",
            name_.getData(), n, paramCount_, added);
      if (memcmp(p, added, length < addedLength ? length : addedLength) == 0)
        warn(
            "macro '%.200s': parameter '%.200s' (#%u) begins parameter "
            "'%.200s' (#%u)",
            name_.getData(), length < addedLength ? p : added,
            length < addedLength ? n : paramCount_,
            length < addedLength ? added : p,
            length < addedLength ? paramCount_ : n);
    }
  }
  // Reached after all checks have passed; each earlier return, those for want of memory included,
  // leaves refused_ true and so the block dropped.
  refused_ = false;
  return 0;
}

uint32_t TavMacros::add(const char* line, size_t length, bool* ended) {
  start();
  *ended = false;
  // Lines are sorted even in a refused block, because nesting_ has to stay right for its real end
  // to be found.
  const TavMacroLine kind = tav_macro_line(line, length);
  if (kind.type == TavMacroLine::kEnd) {
    // The outer </Macro> returns from here and is not stored. An inner one lowers nesting_ and is
    // kept as text: for Outer holding Inner the count goes 0, 1, 0, and the next </Macro> ends
    // Outer.
    if (nesting_ == 0) {
      *ended = true;
      // Cleared before filing, so a failure there does not leave the caller sending lines to a
      // finished block.
      defining_ = false;
      // A refused block ends quietly, its reason having been given when it was refused.
      return refused_ ? 0 : fileDefinition();
    }
    --nesting_;
  } else if (kind.type == TavMacroLine::kDefine) {
    ++nesting_;
  }
  if (refused_) return 0;
  // The extra 1 is the NUL kept after each line. With lines of 4000 bytes, 16 take 64016 and fit;
  // the 17th would make 68017, over 65536.
  if (block_.size() + length + 1 > kMaxText) {
    // The rest of the block is taken and dropped.
    refused_ = true;
    return refuse("macro '%.200s' is longer than %zu bytes", name_.getData(),
                  kMaxText);
  }
  if (!block_.appendText(line, length)) return TAV_MSG_NO_MEMORY;
  return 0;
}

// Does nothing when no block is open, so a reader can call it at the end of each file or
// expansion. A block already refused is closed without a second report.
uint32_t TavMacros::endOfFile() {
  start();
  if (!defining_) return 0;
  defining_ = false;
  const bool reported = refused_;
  refused_ = false;
  if (reported) return 0;
  return refuse("macro '%.200s' is never closed: </Macro> missing",
                name_.getData());
}

// The name is set last: if memory runs out before that, names_ still leads to the earlier macro,
// if any, and what was appended is not reachable by name.
uint32_t TavMacros::fileDefinition() {
  const uint32_t at = static_cast<uint32_t>(texts_.size());
  // Macro holds 32-bit offsets; this check comes before the casts below so that none of them can
  // lose bits.
  const size_t total =
      texts_.size() + name_.getLen() + 1 + params_.size() + block_.size();
  if (total > UINT32_MAX) return TAV_MSG_NO_MEMORY;
  Macro macro;
  macro.name = at;
  macro.nameLength = static_cast<uint32_t>(name_.getLen());
  // The layout is name, NUL, parameters, body. For macro M with "$a" and the line "X $a" stored at
  // 0, params is 2, body is 5 and bodyLength is 5, NUL included.
  macro.params = at + macro.nameLength + 1;
  macro.paramCount = paramCount_;
  macro.order = static_cast<uint32_t>(order_.size());
  macro.body = macro.params + static_cast<uint32_t>(params_.size());
  macro.bodyLength = static_cast<uint32_t>(block_.size());
  macro.file = file_;
  macro.line = line_;
  if (!texts_.appendText(name_.getData(), macro.nameLength) ||
      !texts_.append(params_.data(), params_.size()) ||
      !texts_.append(block_.data(), block_.size())) {
    return TAV_MSG_NO_MEMORY;
  }
  // The parameters longest first: where one begins another, the longer
  // is the one replaced.
  const char* params = texts_.data() + macro.params;
  for (uint32_t i = 0; i < paramCount_; ++i) {
    if (!order_.push(i)) return TAV_MSG_NO_MEMORY;
  }
  // Taken after the pushes, which can move the array.
  uint32_t* order = order_.data() + macro.order;
  const char* names[kMaxParams];
  size_t lengths[kMaxParams];
  const char* p = params;
  // The step adds lengths[i] before i goes up, so it uses the length just measured.
  for (uint32_t i = 0; i < paramCount_; p += lengths[i] + 1, ++i) {
    names[i] = p;
    lengths[i] = strlen(p);
  }
  // An insertion sort; the strict "<" keeps parameters of equal length in their written order. For
  // "$a", "$ab" the order 0, 1 becomes 1, 0.
  for (uint32_t i = 1; i < paramCount_; ++i) {
    const uint32_t moving = order[i];
    uint32_t j = i;
    for (; j > 0 && lengths[order[j - 1]] < lengths[moving]; --j)
      order[j] = order[j - 1];
    order[j] = moving;
  }
  // The server's warnings.
  const char* body = texts_.data() + macro.body;
  if (macro.bodyLength == 0) warn("macro '%.200s' is empty", name_.getData());
  for (uint32_t i = 0; i < paramCount_; ++i) {
    // Parameters hold no NUL, so no match runs across two lines.
    if (memmem(body, macro.bodyLength, names[i], lengths[i]) == nullptr)
      warn("macro '%.200s': parameter '%.200s' (#%u) is never used",
           name_.getData(), names[i], i + 1);
  }
  // An undefined name is filed as kNone, so defining it again after UndefMacro draws no warning.
  const uint32_t earlier = names_.find(name_.getData(), macro.nameLength);
  if (earlier != TavNameIndex::kNone)
    warn("macro '%.200s' defined again, replacing the one of line %ld",
         name_.getData(), macros_[earlier].line);
  // A redefinition adds a record instead of overwriting the old one, so open expansions keep the
  // index and text they began with.
  if (!macros_.push(macro)) return TAV_MSG_NO_MEMORY;
  return names_.set(name_.getData(), macro.nameLength,
                    static_cast<uint32_t>(macros_.size() - 1));
}

// The word is a range within the line, not NUL-terminated, hence the explicit length in the
// message below.
uint32_t TavMacros::named(const char* directive, TavTextRange* args,
                          uint32_t* index) {
  TavApacheWord word;
  if (!tav_apache_next_word(&args->text, &args->length, &word))
    return refuse("%s without a macro name", directive);
  *index = names_.find(word.text.text, word.text.length);
  if (*index != TavNameIndex::kNone) return 0;
  return refuse(
      "%s of macro '%.*s', which is not defined", directive,
      static_cast<int>(word.text.length < 200 ? word.text.length : 200),
      word.text.text);
}

uint32_t TavMacros::undefine(TavTextRange args) {
  start();
  uint32_t index = 0;
  const uint32_t rc = named("UndefMacro", &args, &index);
  if (rc != 0) return rc;
  const Macro& macro = macros_[index];
  // Just the name's entry is changed; the record and its text stay, so a macro can be undefined
  // while it is being expanded.
  return names_.set(texts_.data() + macro.name, macro.nameLength,
                    TavNameIndex::kNone);
}

// The frame is filled while still above the open ones, and depth_ goes up as the last step. A
// refusal or want of memory on the way therefore leaves the open expansions as they were.
uint32_t TavMacros::use(TavTextRange args, unsigned file, long line, int tag) {
  start();
  uint32_t index = 0;
  const uint32_t found = named("Use", &args, &index);
  if (found != 0) return found;
  const Macro& macro = macros_[index];
  const char* name = texts_.data() + macro.name;
  // Compares indexes, not names: a name defined anew during its own expansion is another macro
  // here, and kMaxDepth still bounds such a chain.
  for (int i = 0; i < depth_; ++i) {
    if (frames_[i].macro == index)
      return refuse("recursive use of macro '%.200s'", name);
  }
  // Must come before the frame is taken, as frames_ has kMaxDepth elements.
  if (depth_ == kMaxDepth)
    return refuse("macro '%.200s' used inside %d expansions", name, kMaxDepth);

  // `args` can point into the enclosing frame's text; this frame has buffers of its own, so
  // clearing them leaves the arguments readable.
  Frame& frame = frames_[depth_];
  frame.args.clear();
  argAt_.clear();
  TavApacheWord word;
  while (tav_apache_next_word(&args.text, &args.length, &word)) {
    const uint32_t at = static_cast<uint32_t>(frame.args.size());
    if (argAt_.size() == macro.paramCount) {
      if (!argAt_.push(at)) return TAV_MSG_NO_MEMORY;  // only counted
      continue;
    }
    if (!argAt_.push(at) || !tav_apache_word_value(word, &frame.args) ||
        !frame.args.append("", 1)) {
      return TAV_MSG_NO_MEMORY;
    }
    if (frame.args.size() - at == 1)
      warn("macro '%.200s': argument #%zu is empty", name, argAt_.size());
  }
  // Past this check argAt_ has one entry for each parameter, which substitute() relies on when it
  // indexes it.
  if (argAt_.size() != macro.paramCount)
    return refuse("macro '%.200s' used with %zu arguments instead of %u", name,
                  argAt_.size(), macro.paramCount);

  // The parameters as the substitution tries them.
  useParams_.clear();
  useOrder_.clear();
  // Wipes the marks of the previous Use; one left over would only slow the search, but one missing
  // would hide a parameter.
  memset(first_, 0, sizeof first_);
  const char* params = texts_.data() + macro.params;
  for (uint32_t i = 0; i < macro.paramCount; ++i) {
    const size_t length = strlen(params);
    if (!useParams_.push({params, length})) return TAV_MSG_NO_MEMORY;
    // The cast keeps bytes above 127 from becoming negative indexes. params[0] is a real byte,
    // since empty parameters are refused.
    first_[static_cast<unsigned char>(params[0])] = true;
    params += length + 1;
  }
  for (uint32_t i = 0; i < macro.paramCount; ++i) {
    if (!useOrder_.push(order_[macro.order + i])) return TAV_MSG_NO_MEMORY;
  }

  frame.text.clear();
  const char* body = texts_.data() + macro.body;
  const char* end = body + macro.bodyLength;
  long bodyLine = 0;
  for (const char* p = body; p < end; ++bodyLine) {
    const size_t length = strlen(p);
    bool fits = true;
    if (!substitute(frame, p, length, &fits)) return TAV_MSG_NO_MEMORY;
    if (!fits)
      return refuse(
          "macro '%.200s': line %ld is longer than %zu characters "
          "once substituted",
          name, bodyLine + 1, kMaxLine);
    if (frame.text.size() > kMaxText)
      return refuse(
          "macro '%.200s' is longer than %zu bytes once "
          "substituted",
          name, kMaxText);
    p += length + 1;
  }
  // From here the frame is complete and next() can read it from its first line.
  frame.macro = index;
  frame.tag = tag;
  frame.file = file;
  frame.line = line;
  frame.bodyLine = 0;
  frame.at = 0;
  ++depth_;
  return 0;
}

// Goes through the line once, left to right, writing to frame.text while reading the stored body.
bool TavMacros::substitute(Frame& frame, const char* line, size_t length,
                           bool* fits) {
  // Marks where this line begins in the frame's text, so that the limit counts this line alone.
  const size_t start = frame.text.size();
  const char* args = frame.args.data();
  size_t i = 0;
  while (i < length) {
    // Plain text up to the next byte a parameter can begin with.
    size_t run = i;
    while (run < length && !first_[static_cast<unsigned char>(line[run])])
      ++run;
    if (run != i && !frame.text.append(line + i, run - i)) return false;
    i = run;
    if (i == length) break;
    bool replaced = false;
    // Longest first matters here: with $a=x and $ab=y, "$a_$ab" tries $ab at the first "$", fails
    // on "_", takes $a, and at the second "$" takes $ab, giving "x_y".
    for (size_t k = 0; k < useOrder_.size() && !replaced; ++k) {
      const uint32_t param = useOrder_[k];
      const TavTextRange& name = useParams_[param];
      // The length is tested first so that memcmp stays inside the line.
      if (length - i < name.length ||
          memcmp(line + i, name.text, name.length) != 0) {
        continue;
      }
      const char* value = args + argAt_[param];
      const size_t valueLength = strlen(value);
      if (name.text[0] != '@') {
        if (!frame.text.append(value, valueLength)) return false;
      } else {
        // In double quotes, its quotes and backslashes escaped.
        if (!frame.text.append("\"", 1)) return false;
        // The argument a"b\c becomes "a\"b\\c", so that it reads back as one word with the same
        // value.
        for (size_t v = 0; v < valueLength; ++v) {
          if ((value[v] == '"' || value[v] == '\\') &&
              !frame.text.append("\\", 1)) {
            return false;
          }
          if (!frame.text.append(value + v, 1)) return false;
        }
        if (!frame.text.append("\"", 1)) return false;
      }
      // Moves past the parameter in the source line; the argument went to the output, which is not
      // scanned.
      i += name.length;
      replaced = true;
    }
    // A byte that can begin a parameter but does not here is copied alone. In "${$a}" the first
    // "$" goes this way and the second begins $a, giving "${v}" for v.
    if (!replaced) {
      if (!frame.text.append(line + i, 1)) return false;
      ++i;
    }
    // Stops a line that has grown too long early. True means memory did not fail; the caller sees
    // `fits` and refuses the Use.
    if (frame.text.size() - start > kMaxLine) {
      *fits = false;
      return true;
    }
  }
  // Needed again because a line ending in plain text leaves the loop before the check inside it.
  if (frame.text.size() - start > kMaxLine) *fits = false;
  return frame.text.append("", 1);
}

// Needs an open expansion, as does origin(): with depth_ at 0 the index would be -1.
char* TavMacros::next(size_t* length) {
  Frame& frame = frames_[depth_ - 1];
  // A frame closes on the call after its last line, not with it, so a Use on the last line still
  // counts as inside this macro and recursion is found.
  if (frame.at >= frame.text.size()) {
    --depth_;
    return nullptr;
  }
  char* line = frame.text.data() + frame.at;
  *length = strlen(line);
  frame.at += *length + 1;
  // Counts the line just handed out, which makes origin() give 1 for the first.
  ++frame.bodyLine;
  return line;
}

// To be asked after next() has given a line and before another Use is made, which would change the
// innermost frame. The name points into texts_ and holds until a definition adds to it.
TavMacros::Origin TavMacros::origin() const {
  const Frame& frame = frames_[depth_ - 1];
  const Macro& macro = macros_[frame.macro];
  return {texts_.data() + macro.name,
          frame.bodyLine,
          macro.file,
          macro.line,
          frame.file,
          frame.line};
}
