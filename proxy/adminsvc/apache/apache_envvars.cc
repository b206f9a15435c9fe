/*
 * Reads shell assignments line by line into a variable scope, without running a shell. takeLine
 * checks a whole line before it changes anything: values are gathered in one buffer, with a
 * pending record for each assignment, and are handed to set once the line has proved plain. Two
 * outcomes are kept apart on the way: a false return means want of memory, while the "simple" flag
 * going false means the line is more than plain assignments and is skipped. Length is judged last,
 * so an overlong plain line is reported rather than passed over in silence.
 */
#include "apache_envvars.h"

#include <string.h>

#include <kzsvc/tav_messages.h>

namespace {

// Compared as ASCII ranges, so the locale has no say, and a byte above 127 is not part of a name
// whether char is signed or not.
bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The length of the name at `p` (before `end`), 0 when none begins there.
size_t nameLength(const char* p, const char* end) {
  if (p == end || !isNameStart(*p)) return 0;
  const char* q = p + 1;
  while (q < end && isNameChar(*q)) ++q;
  return static_cast<size_t>(q - p);
}

// True when the text at `p` is `keyword` followed by a blank or the end.
bool startsWithWord(const char* p, const char* end, const char* keyword) {
  // The length is compared first so that memcmp stays within the line. The blank or end after the
  // keyword matters: "exported=1" and "export=1" are assignments to variables of those names.
  const size_t length = strlen(keyword);
  return static_cast<size_t>(end - p) >= length &&
         memcmp(p, keyword, length) == 0 &&
         (p + length == end || isBlank(p[length]));
}

// Characters that end a run of plain ones: outside quotes, and inside
// double quotes.
struct Stops {
  bool unquoted[256] = {};
  bool doubleQuoted[256] = {};
  Stops() {
    // "~" is a stop although it is often plain, because readValue has to look at the character
    // before it. "#" is not one: inside a word, as in a#b, it is ordinary text.
    for (const char* c = " \t'\"\\$;&|<>()`~"; *c != 0; ++c)
      unquoted[static_cast<unsigned char>(*c)] = true;
    for (const char* c = "\"\\$`"; *c != 0; ++c)
      doubleQuoted[static_cast<unsigned char>(*c)] = true;
  }
};
const Stops kStops;

// `stops` must have an entry for all 256 byte values; the cast keeps bytes above 127 from becoming
// negative indexes.
const char* runEnd(const char* p, const char* end, const bool* stops) {
  while (p < end && !stops[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

const char* skipBlanks(const char* p, const char* end) {
  while (p < end && isBlank(*p)) ++p;
  return p;
}

const char* const kTooLong =
    "a value longer than 65536 bytes, or an environment past 1 MiB, is not "
    "kept";
static_assert(TavEnvironment::kMaxValue == 65536, "the text above says so");
static_assert(TavEnvironment::kMaxTotal == 1024 * 1024,
              "the text above says so");

}  // namespace

uint32_t TavEnvironment::set(const char* name, size_t nameLength,
                             const char* value, size_t valueLength) {
  size_t before = 0;
  const bool wasSet = scope_.find(name, nameLength, &before) != nullptr;
  // A replaced variable's old name and value are taken off before the new ones are added. With
  // just A=1 set the total is 2; A=22 makes it 2 - (1 + 1) + 1 + 2 = 3. The bounds are checked
  // before define, so a refused value leaves the old one in place.
  const size_t total =
      total_ - (wasSet ? nameLength + before : 0) + nameLength + valueLength;
  if (valueLength > kMaxValue || total > kMaxTotal) {
    problem_ = kTooLong;
    return TAV_MSG_LINE_IGNORED;
  }
  const uint32_t rc = scope_.define(name, nameLength, value, valueLength);
  if (rc == 0) total_ = total;
  return rc;
}

void TavEnvironment::unset(const char* name, size_t nameLength) {
  size_t length = 0;
  // A name that is not set takes nothing off the total. The old length has to be fetched before
  // undefine, as the total is reduced by it.
  if (scope_.find(name, nameLength, &length) == nullptr) return;
  total_ -= nameLength + length;
  scope_.undefine(name, nameLength);
}

const char* TavEnvironment::find(const char* name, size_t nameLength,
                                 size_t* length) const {
  size_t found = 0;
  const char* value = scope_.find(name, nameLength, &found);
  if (value != nullptr && length != nullptr) *length = found;
  return value;
}

bool TavEnvironment::appendValue(const char* text, size_t length) {
  // Too long still returns true, since false means want of memory. The scan goes on to the end of
  // the line, because only a plain assignment is to be reported; later pieces are dropped here.
  if (tooLong_) return true;
  if (value_.size() + length > kMaxValue) {
    // No need to hold more of a line that cannot be kept.
    tooLong_ = true;
    return true;
  }
  return value_.append(text, length);
}

// On success the cursor ends just past the name or the closing brace. When the form is not a plain
// one the cursor stays where it was, and the caller's loops end because they test *simple.
bool TavEnvironment::expand(const char** cursor, const char* end,
                            bool* simple) {
  const char* p = *cursor + 1;  // after "$"
  const char* name = p;
  size_t length = 0;
  if (p < end && *p == '{') {
    name = p + 1;
    length = nameLength(name, end);
    // Only ${NAME}: an operator, a length or an index is more than a
    // plain value.
    if (length == 0 || name + length == end || name[length] != '}') {
      *simple = false;
      return true;
    }
    *cursor = name + length + 1;
  } else if ((length = nameLength(p, end)) != 0) {
    *cursor = p + length;
  } else if (p < end && (*p == '(' || (*p >= '0' && *p <= '9') ||
                         strchr("?$#@*!-", *p) != nullptr)) {
    *simple = false;
    return true;
  } else {
    // A "$" that starts nothing stands for itself.
    *cursor = p;
    return appendValue("$", 1);
  }
  // An assignment made earlier on this line counts, then the file's; a
  // name set by neither stands for nothing.
  for (size_t i = pending_.size(); i-- > 0;) {
    // Searched from the newest, so "A=1 A=2 B=$A" gives B the value 2. The assignment being read
    // is not in the list yet, so "A=x$A" uses the earlier A.
    const Pending& a = pending_[i];
    if (a.nameLength == length && memcmp(line_ + a.name, name, length) == 0) {
      // A piece of value_ itself: copied by its offset, as the buffer may
      // move when it grows.
      if (!value_.reserve(a.valueLength)) return false;
      return appendValue(value_.data() + a.value, a.valueLength);
    }
  }
  size_t valueLength = 0;
  const char* value = find(name, length, &valueLength);
  return value == nullptr || appendValue(value, valueLength);
}

// Pieces are joined as they come until an unquoted blank: x"y z"'$B' gives the one value xy z$B.
// With *simple still true on return, the cursor is at a blank or at the end, which takeLine relies
// on to find the next word.
bool TavEnvironment::readValue(const char** cursor, const char* end,
                               bool* simple) {
  const char* p = *cursor;
  const char* start = p;
  while (p < end && !isBlank(*p) && *simple) {
    const char c = *p;
    if (c == '\'') {
      const char* close =
          static_cast<const char*>(memchr(p + 1, '\'', end - (p + 1)));
      if (close == nullptr) {
        *simple = false;
        break;
      }
      if (!appendValue(p + 1, static_cast<size_t>(close - (p + 1))))
        return false;
      p = close + 1;
    } else if (c == '"') {
      ++p;
      while (p < end && *p != '"' && *simple) {
        // A backslash before any other character is kept, so "a\nb" in double quotes stays four
        // characters long; it is handled by the plain run below.
        if (*p == '\\' && p + 1 < end && strchr("$`\"\\", p[1]) != nullptr) {
          if (!appendValue(p + 1, 1)) return false;
          p += 2;
        } else if (*p == '$') {
          if (!expand(&p, end, simple)) return false;
        } else if (*p == '`') {
          *simple = false;
        } else {
          // A run of plain characters at once.
          const char* run = runEnd(p + 1, end, kStops.doubleQuoted);
          // The run is looked for from p + 1 because *p may itself be a stop, such as a backslash
          // that escapes nothing. Starting at p would give an empty run and the loop would not
          // advance.
          if (!appendValue(p, static_cast<size_t>(run - p))) return false;
          p = run;
        }
      }
      if (p == end) *simple = false;  // never closed
      ++p;
    } else if (c == '\\') {
      // At the end of the line it would join the next one.
      if (p + 1 == end) {
        *simple = false;
        break;
      }
      if (!appendValue(p + 1, 1)) return false;
      p += 2;
    } else if (c == '$') {
      if (!expand(&p, end, simple)) return false;
    } else if (strchr(";&|<>()`", c) != nullptr ||
               (c == '~' && (p == start || p[-1] == ':'))) {
      *simple = false;
    } else {
      // Starts past *p for the same reason: the "~" in a~b is a stop, yet plain here.
      const char* run = runEnd(p + 1, end, kStops.unquoted);
      if (!appendValue(p, static_cast<size_t>(run - p))) return false;
      p = run;
    }
  }
  *cursor = p;
  return true;
}

uint32_t TavEnvironment::takeLine(const char* line, size_t length,
                                  bool* taken) {
  *taken = false;
  const char* end = line + length;
  if (end > line && end[-1] == '\r') --end;
  const char* p = line;
  // Lines inside a compound command are indented; only the first column
  // counts.
  if (p == end || !isNameStart(*p)) return 0;
  if (startsWithWord(p, end, "unset")) {
    // Every word a name, or nothing is done.
    const char* q = skipBlanks(p + 5, end);
    const char* first = q;
    // This pass only checks the words, the next one removes them; "unset A -v" therefore leaves A
    // set.
    while (q < end && *q != '#') {
      const size_t n = nameLength(q, end);
      if (n == 0 || (q + n < end && !isBlank(q[n]))) return 0;
      q = skipBlanks(q + n, end);
    }
    for (q = first; q < end && *q != '#';) {
      const size_t n = nameLength(q, end);
      unset(q, n);
      q = skipBlanks(q + n, end);
    }
    *taken = q != first;
    return 0;
  }
  const bool exported = startsWithWord(p, end, "export");
  if (exported) p = skipBlanks(p + 6, end);

  // Pending names are offsets into this line, and expand reads them through line_, so both must be
  // set afresh before any value is read.
  line_ = line;
  value_.clear();
  pending_.clear();
  tooLong_ = false;
  bool simple = true;
  while (p < end && *p != '#') {
    const size_t n = nameLength(p, end);
    if (n == 0) return 0;
    const char* after = p + n;
    if (after == end || isBlank(*after)) {
      // "export NAME": exported as it is; without export, a command.
      if (!exported) return 0;
      p = skipBlanks(after, end);
      continue;
    }
    if (*after != '=') return 0;
    const char* cursor = after + 1;
    // The values of a line lie end to end in value_. For "A=1 B=$A C=${B}2" the buffer becomes
    // "1112": A at offset 0 with length 1, B at 1 with length 1, C at 2 with length 2. Offsets are
    // kept rather than pointers, since the buffer may move as it grows.
    const uint32_t valueStart = static_cast<uint32_t>(value_.size());
    if (!readValue(&cursor, end, &simple)) return TAV_MSG_NO_MEMORY;
    if (!simple) return 0;
    const Pending a = {static_cast<uint32_t>(p - line),
                       static_cast<uint32_t>(n), valueStart,
                       static_cast<uint32_t>(value_.size() - valueStart)};
    if (!pending_.push(a)) return TAV_MSG_NO_MEMORY;
    p = skipBlanks(cursor, end);
  }
  // "export C" or a bare "export" gets here with nothing to assign, and so does not count as
  // taken.
  if (pending_.size() == 0) return 0;
  *taken = true;
  if (tooLong_) {
    problem_ = kTooLong;
    return TAV_MSG_LINE_IGNORED;
  }
  for (size_t i = 0; i < pending_.size(); ++i) {
    const Pending& a = pending_[i];
    const uint32_t rc = set(line + a.name, a.nameLength,
                            value_.data() + a.value, a.valueLength);
    if (rc != 0) return rc;
  }
  return 0;
}

uint32_t tav_read_envvars(TavLineReader* lines, TavEnvironment* environment,
                          void (*ignored)(void* context, long line,
                                          const char* why),
                          void* context) {
  // A null line ends the loop both at the end of the file and when reading fails; status() tells
  // the two apart.
  while (const char* line = lines->next()) {
    bool taken = false;
    const uint32_t rc = environment->takeLine(line, lines->length(), &taken);
    // A line too long to keep does not stop the reading, with or without a callback; other
    // failures do, and what was set before them stays.
    if (rc == TAV_MSG_LINE_IGNORED) {
      if (ignored != nullptr)
        ignored(context, lines->lineNumber(), environment->problem());
    } else if (rc != 0) {
      return rc;
    }
  }
  return lines->status();
}
