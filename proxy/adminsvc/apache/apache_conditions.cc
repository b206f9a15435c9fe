/*
 * Decides, line by line, whether a part of an Apache configuration is read or skipped. A caller
 * classifies a line with tav_condition_line(), then gives it to TavConditionStack::take() while
 * reading or to skip() while skipping() is true. take() has tav_evaluate_condition() judge a
 * start: <IfVersion> is settled here against version 2.4, the other kinds through the callbacks of
 * TavConditionContext, for which TavModuleSet::isLoaded() and tav_apache_file_exists() hold the
 * logic. The stack's open_, floor_ and skipDepth_ carry the state from line to line, so lines must
 * arrive in file order, with each file bracketed by beginFile() and endFile().
 */
#include "apache_conditions.h"

#include <regex.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <kzsvc/tav_messages.h>
#include <quorvel/tav_string.h>

#include "apache_word.h"
#include "config_source.h"

namespace {

struct KindName {
  const char* lower;  // as compared, without "<"
  // Characters in `lower`, counted by hand: tav_condition_line() compares that many and then steps
  // over them, so it must change together with the text.
  size_t length;
  const char* shown;
};
// In TavCondition order.
const KindName kKinds[] = {
    {"ifdefine", 8, "<IfDefine>"},
    {"ifmodule", 8, "<IfModule>"},
    {"ifversion", 9, "<IfVersion>"},
    {"iffile", 6, "<IfFile>"},
};

// Like kKinds, this table and the three after it are read at index(kind), so a new TavCondition
// needs an entry in each, at the same place. The texts are literals, which lets problem_ and
// *problem keep bare pointers to them.
const char* const kNoArgument[] = {
    "<IfDefine> without a name",
    "<IfModule> without a module",
    "<IfVersion> without a version",
    "<IfFile> without a path",
};
const char* const kNoClosingMark[] = {
    "<IfDefine> without its closing \">\"",
    "<IfModule> without its closing \">\"",
    "<IfVersion> without its closing \">\"",
    "<IfFile> without its closing \">\"",
};
const char* const kEndAlone[] = {
    "</IfDefine> without a matching <IfDefine>",
    "</IfModule> without a matching <IfModule>",
    "</IfVersion> without a matching <IfVersion>",
    "</IfFile> without a matching <IfFile>",
};
const char* const kTooDeep[] = {
    "<IfDefine> nested more than 1024 sections deep",
    "<IfModule> nested more than 1024 sections deep",
    "<IfVersion> nested more than 1024 sections deep",
    "<IfFile> nested more than 1024 sections deep",
};
static_assert(TavConditionStack::kMaxDepth == 1024, "the texts above say so");

// The enumerator's value is the table position; tav_condition_line() casts the other way, from a
// position in kKinds back to a kind.
size_t index(TavCondition kind) { return static_cast<size_t>(kind); }

// The server's version: 2.4, its patch level unknown.
constexpr long kMajor = 2;
constexpr long kMinor = 4;
// Patch levels a regular expression is tried on.
constexpr int kPatchesTried = 100;

// major[.minor[.patch]], each part one to nine digits.
bool parseVersion(TavTextRange text, long part[3]) {
  // Parts not written stay 0, so "2.4" becomes {2, 4, 0}. On failure the array may be partly
  // filled and must not be used.
  part[0] = part[1] = part[2] = 0;
  size_t i = 0;
  for (int n = 0; n < 3; ++n) {
    size_t digits = 0;
    long value = 0;
    while (i < text.length && text.text[i] >= '0' && text.text[i] <= '9') {
      // Nine digits keep a part at 999999999 or less, which fits a 32-bit long and stays below the
      // 1L << 30 that compareVersion() uses as its highest patch level.
      if (++digits > 9) return false;
      value = value * 10 + (text.text[i++] - '0');
    }
    // Refuses an empty part, as in "", ".4", "2..4" or "2.4.".
    if (digits == 0) return false;
    part[n] = value;
    if (i == text.length) return true;
    if (text.text[i++] != '.') return false;
  }
  return false;  // a fourth part, or a final "."
}

// kMatch has no numeric meaning: evaluateVersion() sends it to matchVersion(), so compareVersion()
// deals only with the other five.
enum class Operator {
  kEqual,
  kGreater,
  kGreaterEqual,
  kLess,
  kLessEqual,
  kMatch
};

bool parseOperator(TavTextRange op, Operator* out) {
  struct Name {
    const char* text;
    Operator op;
  };
  static const Name kOperators[] = {
      {"=", Operator::kEqual},   {"==", Operator::kEqual},
      {">", Operator::kGreater}, {">=", Operator::kGreaterEqual},
      {"<", Operator::kLess},    {"<=", Operator::kLessEqual},
      {"~", Operator::kMatch},
  };
  for (const Name& name : kOperators) {
    // The lengths must agree first: `op` carries no NUL of its own, and ">" must not be taken for
    // the start of ">=".
    if (strlen(name.text) == op.length &&
        memcmp(name.text, op.text, op.length) == 0) {
      *out = name.op;
      return true;
    }
  }
  return false;
}

// The outcome of a numeric comparison, the same for every patch level of
// 2.4, or kTrue when it is not.
TavConditionValue compareVersion(Operator op, bool negate, const long want[3]) {
  const auto holds = [&](long patch) {
    const long mine[3] = {kMajor, kMinor, patch};
    // The first part that differs decides, and later parts are not looked at: against {2, 2, 30}
    // the minor 4 > 2 gives order 1 for every patch level.
    int order = 0;
    for (int i = 0; i < 3 && order == 0; ++i)
      order = mine[i] < want[i] ? -1 : mine[i] > want[i] ? 1 : 0;
    switch (op) {
      case Operator::kEqual: return order == 0;
      case Operator::kGreater: return order > 0;
      case Operator::kGreaterEqual: return order >= 0;
      case Operator::kLess: return order < 0;
      case Operator::kLessEqual: return order <= 0;
      case Operator::kMatch: break;
    }
    return false;
  };
  // The outcome changes only where the patch level passes want[2]: one
  // patch level on each side of it and at it tells every outcome there is.
  const long patches[] = {0, want[2] > 0 ? want[2] - 1 : 0, want[2],
                          want[2] + 1, 1L << 30};
  // For ">= 2.4.30" the levels tried are 0, 29, 30, 31 and 1L << 30. Level 0 fails and 30 holds,
  // so the outcome is open. For "< 2.4" no level holds, so it is settled as false.
  const bool first = holds(patches[0]);
  for (long patch : patches) {
    // Returns before `negate` is applied, so "= 2.4" and "!= 2.4" both come out true: level 0 is
    // equal and level 1 is not.
    if (holds(patch) != first) return TavConditionValue::kTrue;
  }
  return first != negate ? TavConditionValue::kTrue : TavConditionValue::kFalse;
}

// The server's regular expressions know \d, \s, \w and their negations,
// which POSIX's extended ones do not: written out, outside brackets.
// False when the result would not fit in `capacity` characters and a NUL.
bool posixPattern(TavTextRange re, char* out, size_t capacity) {
  size_t n = 0;
  bool inBracket = false;
  const auto put = [&](const char* text) {
    const size_t length = strlen(text);
    // With ">=" one character always stays free, which the final out[n] = 0 relies on.
    if (n + length >= capacity) return false;
    memcpy(out + n, text, length);
    n += length;
    return true;
  };
  for (size_t i = 0; i < re.length; ++i) {
    const char c = re.text[i];
    // A backslash is only read as an escape outside brackets; inside them it is copied like any
    // other character. One at the very end has no partner and is copied alone.
    if (!inBracket && c == '\\' && i + 1 < re.length) {
      const char* written = nullptr;
      switch (re.text[i + 1]) {
        case 'd': written = "[0-9]"; break;
        case 'D': written = "[^0-9]"; break;
        case 's': written = "[[:space:]]"; break;
        case 'S': written = "[^[:space:]]"; break;
        case 'w': written = "[[:alnum:]_]"; break;
        case 'W': written = "[^[:alnum:]_]"; break;
      }
      if (written != nullptr) {
        if (!put(written)) return false;
        ++i;
        continue;
      }
      // Other escapes are copied as a pair, so the second character is not looked at again: "\["
      // opens no bracket, and in "\\d" the "d" stays a plain letter.
      const char pair[3] = {c, re.text[i + 1], 0};
      if (!put(pair)) return false;
      ++i;
      continue;
    }
    if (!inBracket && c == '[') {
      inBracket = true;
      // A "]" right after "[" or "[^" belongs to the set.
      const char open[2] = {c, 0};
      if (!put(open)) return false;
      if (i + 1 < re.length && re.text[i + 1] == '^') {
        if (!put("^")) return false;
        ++i;
      }
      if (i + 1 < re.length && re.text[i + 1] == ']') {
        if (!put("]")) return false;
        ++i;
      }
      continue;
    }
    // Only the flag changes here; the "]" itself is still copied below.
    if (inBracket && c == ']') inBracket = false;
    const char one[2] = {c, 0};
    if (!put(one)) return false;
  }
  out[n] = 0;
  return true;
}

TavConditionValue matchVersion(TavTextRange re, bool negate) {
  char pattern[1024];
  regex_t compiled;
  if (!posixPattern(re, pattern, sizeof pattern) ||
      regcomp(&compiled, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
    return TavConditionValue::kTrue;  // cannot be decided here
  }
  bool first = false;
  bool decided = true;
  // Stops at the first patch level that disagrees with level 0. The search is unanchored:
  // "2\.4\.1" misses 2.4.0 but finds 2.4.1, so it is undecided and counts as true, while "^2\.2"
  // misses all hundred and is false.
  for (int patch = 0; patch < kPatchesTried && decided; ++patch) {
    char version[32];
    snprintf(version, sizeof version, "%ld.%ld.%d", kMajor, kMinor, patch);
    const bool matches = regexec(&compiled, version, 0, nullptr, 0) == 0;
    if (patch == 0) first = matches;
    decided = matches == first;
  }
  // Stands before both returns below, so the compiled expression is released whether or not the
  // outcome was decided.
  regfree(&compiled);
  if (!decided) return TavConditionValue::kTrue;
  return first != negate ? TavConditionValue::kTrue : TavConditionValue::kFalse;
}

TavConditionValue evaluateVersion(TavTextRange args, const char** problem) {
  TavApacheWord words[3];
  int count = 0;
  const char* cursor = args.text;
  size_t remaining = args.length;
  // A third word is fetched only to notice that there is one too many; its text is never used.
  while (count < 3 && tav_apache_next_word(&cursor, &remaining, &words[count]))
    ++count;
  if (count == 0) {
    *problem = kNoArgument[index(TavCondition::kIfVersion)];
    return TavConditionValue::kMalformed;
  }
  if (count == 3) {
    *problem = "<IfVersion> with more than an operator and a version";
    return TavConditionValue::kMalformed;
  }
  // A single word is a version compared with "=". Operator and version have to be separate words:
  // ">=2.4" is taken as a version and refused by parseVersion().
  TavTextRange op = {"=", 1};
  TavTextRange value = words[0].text;
  if (count == 2) {
    op = words[0].text;
    value = words[1].text;
  }
  // The "!" is cut off before the lookup, so "!>=" is found as ">=". A lone "!" leaves an empty
  // operator, which parseOperator() refuses.
  const bool negate = op.length > 0 && op.text[0] == '!';
  if (negate) op = {op.text + 1, op.length - 1};
  Operator which;
  if (!parseOperator(op, &which)) {
    *problem = "<IfVersion> with an operator other than = == > >= < <= ~";
    return TavConditionValue::kMalformed;
  }
  if (which == Operator::kMatch) return matchVersion(value, negate);
  if (which == Operator::kEqual && value.length > 0 && value.text[0] == '/') {
    // The length test keeps a lone "/" from serving as both the opening and the final slash.
    if (value.length < 2 || value.text[value.length - 1] != '/') {
      *problem =
          "<IfVersion> with a regular expression without its final \"/\"";
      return TavConditionValue::kMalformed;
    }
    // Drops both slashes: "/^2\.4/" has 7 characters, and the 5 between them are the pattern.
    return matchVersion({value.text + 1, value.length - 2}, negate);
  }
  long want[3];
  if (!parseVersion(value, want)) {
    *problem = "<IfVersion> with a version that is not major[.minor[.patch]]";
    return TavConditionValue::kMalformed;
  }
  return compareVersion(which, negate, want);
}

}  // namespace

const char* tav_condition_name(TavCondition kind) {
  return kKinds[index(kind)].shown;
}

TavConditionLine tav_condition_line(const char* line, size_t length) {
  TavConditionLine result;
  size_t i = 0;
  while (i < length && tav_is_blank(line[i])) ++i;
  // Seven is "<" plus the six letters of "iffile", the shortest name. The test also keeps the
  // reads of line[i] inside the line.
  if (i + 7 > length || line[i] != '<') return result;
  ++i;
  const bool end = line[i] == '/';
  if (end) ++i;
  // The "/" of an end has used up one more character, so the room for six letters is tested again
  // before two of them are read. Setting bit 0x20 folds upper case onto lower case.
  if (length - i < 6 || (line[i] | 0x20) != 'i' || (line[i + 1] | 0x20) != 'f')
    return result;
  for (size_t k = 0; k < sizeof kKinds / sizeof kKinds[0]; ++k) {
    const KindName& name = kKinds[k];
    // The rest of the line may be shorter than this name though long enough for another, so the
    // length is tested before the comparison. A name that fits no entry, such as plain "<If",
    // leaves the loop and is reported as kNone.
    if (length - i < name.length ||
        !tav_word_is(line + i, name.length, name.lower))
      continue;
    size_t j = i + name.length;
    // "<IfModuleX" is another section.
    if (j < length && !tav_is_blank(line[j]) && line[j] != '>') return result;
    result.kind = static_cast<TavCondition>(k);
    // An end is accepted on its name alone; whatever follows, a missing ">" included, is not
    // examined.
    if (end) {
      result.type = TavConditionLine::kEnd;
      return result;
    }
    result.type = TavConditionLine::kStart;
    // Searches backwards because an argument may hold a ">" itself: in "<IfVersion >= 2.4>" the
    // last one closes the line and ">= 2.4" is left as the arguments.
    size_t stop = length;
    while (stop > j && line[stop - 1] != '>') --stop;
    result.closed = stop > j;
    if (result.closed)
      --stop;
    else
      stop = length;
    while (j < stop && tav_is_blank(line[j])) ++j;
    while (stop > j && tav_is_blank(line[stop - 1])) --stop;
    result.args = {line + j, stop - j};
    return result;
  }
  return result;
}

TavConditionValue tav_evaluate_condition(TavCondition kind, TavTextRange args,
                                         const TavConditionContext& context,
                                         const char** problem) {
  // Goes first because <IfVersion> takes its "!" from the operator word, not from the start of the
  // arguments, and asks nothing of `context`.
  if (kind == TavCondition::kIfVersion) return evaluateVersion(args, problem);
  const char* cursor = args.text;
  size_t remaining = args.length;
  const bool negate = remaining > 0 && *cursor == '!';
  if (negate) {
    ++cursor;
    --remaining;
  }
  TavApacheWord word;
  if (!tav_apache_next_word(&cursor, &remaining, &word) ||
      word.text.length == 0) {
    *problem = kNoArgument[index(kind)];
    return TavConditionValue::kMalformed;
  }
  // A quote escaped inside a quoted name is the one case that needs a copy.
  TavByteBuffer unescaped;
  TavTextRange name = word.text;
  if (word.escapes) {
    if (!tav_apache_word_value(word, &unescaped))
      return TavConditionValue::kTrue;
    // `name` now points into `unescaped`, which is declared outside this block so that the
    // characters still exist when the callback reads them.
    name = {unescaped.data(), unescaped.size()};
  }
  bool holds = false;
  switch (kind) {
    case TavCondition::kIfDefine:
      holds = context.isDefined(context.context, name.text, name.length);
      break;
    case TavCondition::kIfModule:
      holds = context.isModuleLoaded(context.context, name.text, name.length);
      break;
    case TavCondition::kIfFile:
      holds = context.fileExists(context.context, name.text, name.length);
      break;
    case TavCondition::kIfVersion: break;
  }
  return holds != negate ? TavConditionValue::kTrue : TavConditionValue::kFalse;
}

bool tav_apache_file_exists(const char* serverRoot, const char* path,
                            size_t length) {
  TavLCPString resolved;
  if (!tav_apache_resolve(serverRoot, path, length, &resolved) ||
      resolved.getLen() == 0) {
    return false;
  }
  struct stat st;
  // stat() follows links, so a link whose target is gone gives false. So does any other failure,
  // such as a directory on the way that may not be searched.
  return stat(resolved.getData(), &st) == 0;
}

uint32_t TavConditionStack::ignore(const char* why) {
  problem_ = why;
  return TAV_MSG_LINE_IGNORED;
}

void TavConditionStack::skip(const TavConditionLine& line) {
  // A nonzero skipDepth_ means the failing section is the last entry of open_, so the size is at
  // least 1 and `top` cannot wrap around.
  if (skipDepth_ == 0 || line.type == TavConditionLine::kNone) return;
  const size_t top = open_.size() - 1;
  // Sections of other kinds are neither counted nor pushed. In a failing <IfModule>, a nested
  // <IfModule> raises the depth to 2, an <IfDefine> changes nothing, and it takes two </IfModule>
  // to reach 0 and resume reading.
  if (line.kind != open_[top].kind) return;
  if (line.type == TavConditionLine::kStart) {
    ++skipDepth_;
  } else if (--skipDepth_ == 0) {
    open_.truncate(top);
  }
}

uint32_t TavConditionStack::take(const TavConditionLine& line,
                                 const TavConditionContext& context,
                                 unsigned file, long lineNumber) {
  if (line.type == TavConditionLine::kEnd) {
    const size_t size = open_.size();
    // Only the innermost section can be ended, and only one opened in the current file. After
    // <IfDefine A> and <IfModule b>, an </IfDefine> is ignored and both stay open.
    if (size > floor_ && open_[size - 1].kind == line.kind) {
      open_.truncate(size - 1);
      return 0;
    }
    return ignore(kEndAlone[index(line.kind)]);
  }
  if (line.type != TavConditionLine::kStart) return 0;
  const char* why = nullptr;
  TavConditionValue value;
  // The cheap refusals come first, so the callbacks are not asked about a section that will be
  // skipped anyway.
  if (open_.size() >= kMaxDepth) {
    why = kTooDeep[index(line.kind)];
    value = TavConditionValue::kMalformed;
  } else if (!line.closed) {
    why = kNoClosingMark[index(line.kind)];
    value = TavConditionValue::kMalformed;
  } else {
    value = tav_evaluate_condition(line.kind, line.args, context, &why);
  }
  // Pushed whatever the value, since a holding section needs its end matched and skip() needs the
  // failing one on top. A start beyond kMaxDepth is pushed too, but it is then skipped, so open_
  // does not grow past kMaxDepth + 1.
  if (!open_.push({line.kind, file, lineNumber})) return TAV_MSG_NO_MEMORY;
  if (value == TavConditionValue::kTrue) return 0;
  // The failing section counts itself, so its own end brings the depth to 0. Setting 1 outright
  // relies on take() not being called while skipping().
  skipDepth_ = 1;
  return value == TavConditionValue::kMalformed ? ignore(why) : 0;
}

size_t TavConditionStack::endFile(FileMark mark, Start* first) {
  const size_t size = open_.size();
  const size_t count = size > floor_ ? size - floor_ : 0;
  if (count != 0) {
    // The entry at floor_ is the outermost one this file opened. It must be copied before the
    // truncation; with nothing left open *first is not touched.
    if (first != nullptr) *first = open_[floor_];
    open_.truncate(floor_);
    // A failing section is the last one open; it goes with its file.
    skipDepth_ = 0;
  }
  // Gives the including file its own floor back, so marks must be returned in the reverse order of
  // their beginFile() calls.
  floor_ = mark.floor;
  return count;
}

namespace {

struct ModuleName {
  const char* source;
  const char* identifier;
};

// `apache2 -l` of Debian's build, and what `apache2 -M` calls each.
const ModuleName kDebianBuiltIn[] = {
    {"core.c", "core_module"},
    {"mod_so.c", "so_module"},
    {"mod_watchdog.c", "watchdog_module"},
    {"http_core.c", "http_module"},
    {"mod_log_config.c", "log_config_module"},
    {"mod_logio.c", "logio_module"},
    {"mod_version.c", "version_module"},
    {"mod_unixd.c", "unixd_module"},
};
// Used by isLoaded() when the build is kSource; a module missing here has to come from a
// LoadModule line to count as loaded.
const ModuleName kSourceBuiltIn[] = {
    {"core.c", "core_module"},
    {"http_core.c", "http_module"},
    {"mod_so.c", "so_module"},
};
// The server's own modules whose names do not follow "mod_X.c" ->
// "X_module".
const ModuleName kNamedOtherwise[] = {
    {"core.c", "core_module"},         {"http_core.c", "http_module"},
    {"event.c", "mpm_event_module"},   {"prefork.c", "mpm_prefork_module"},
    {"worker.c", "mpm_worker_module"}, {"util_ldap.c", "ldap_module"},
};

// `text` ends in a NUL and `name` need not. Equal lengths are established first, so memcmp() stays
// inside both.
bool same(const char* text, const char* name, size_t length) {
  return strlen(text) == length && memcmp(text, name, length) == 0;
}

size_t put(const char* a, size_t aLength, const char* b, size_t bLength,
           const char* c, size_t cLength, char* out, size_t capacity) {
  // Joins three pieces, any of which may be empty. Exactly `capacity` characters still fit because
  // no NUL is added; when they do not fit, nothing is written and the 0 reads as "no counterpart".
  const size_t length = aLength + bLength + cLength;
  if (length > capacity) return 0;
  memcpy(out, a, aLength);
  memcpy(out + aLength, b, bLength);
  memcpy(out + aLength + bLength, c, cLength);
  return length;
}

}  // namespace

size_t tav_module_identifier(const char* source, size_t length, char* out,
                             size_t capacity) {
  // The irregular names go first, as "http_core.c" or "event.c" would fail the pattern test below.
  for (const ModuleName& m : kNamedOtherwise) {
    if (same(m.source, source, length))
      return put(m.identifier, strlen(m.identifier), "", 0, "", 0, out,
                 capacity);
  }
  // "mod_" and ".c" make 6 characters, so a longer name has at least one between them, and both
  // comparisons stay inside it.
  if (length <= 6 || memcmp(source, "mod_", 4) != 0 ||
      memcmp(source + length - 2, ".c", 2) != 0) {
    return 0;
  }
  // "mod_mpm_event.c" would give an identifier whose module is built from
  // another file.
  for (const ModuleName& m : kNamedOtherwise) {
    // The derived identifier would be one character longer than the source, as 6 characters go and
    // the 7 of "_module" come: "mod_mpm_event.c" (15) would give "mpm_event_module" (16), which
    // belongs to event.c.
    if (strlen(m.identifier) == length + 1 &&
        memcmp(m.identifier, source + 4, length - 6) == 0 &&
        memcmp(m.identifier + length - 6, "_module", 7) == 0) {
      return 0;
    }
  }
  // For "mod_alias.c" (11 characters) this copies the 5 of "alias" and adds "_module", which makes
  // 12.
  return put(source + 4, length - 6, "_module", 7, "", 0, out, capacity);
}

size_t tav_module_source(const char* identifier, size_t length, char* out,
                         size_t capacity) {
  for (const ModuleName& m : kNamedOtherwise) {
    if (same(m.identifier, identifier, length))
      return put(m.source, strlen(m.source), "", 0, "", 0, out, capacity);
  }
  // "_module" alone has nothing before it to build a name from, hence "<= 7"; the test also keeps
  // the subtraction from wrapping.
  if (length <= 7 || memcmp(identifier + length - 7, "_module", 7) != 0)
    return 0;
  return put("mod_", 4, identifier, length - 7, ".c", 2, out, capacity);
}

uint32_t TavModuleSet::load(const char* args, size_t length) {
  TavApacheWord word;
  if (!tav_apache_next_word(&args, &length, &word) || word.text.length == 0)
    return TAV_MSG_LINE_IGNORED;
  // Only presence matters: isLoaded() compares what it finds with kNone and does not use the 1.
  // The key is the identifier, so "alias_module modules/mod_alias.so" files "alias_module".
  return loaded_.set(word.text.text, word.text.length, 1);
}

bool TavModuleSet::isLoaded(const char* name, size_t length) const {
  // Built-in modules are looked up at each call instead of being filed in loaded_, so setBuild()
  // takes effect at once and leaves the LoadModule entries as they are.
  const ModuleName* builtIn = kDebianBuiltIn;
  size_t builtInCount = sizeof kDebianBuiltIn / sizeof kDebianBuiltIn[0];
  if (build_ == TavApacheBuild::kSource) {
    builtIn = kSourceBuiltIn;
    builtInCount = sizeof kSourceBuiltIn / sizeof kSourceBuiltIn[0];
  }
  for (size_t i = 0; i < builtInCount; ++i) {
    if (same(builtIn[i].source, name, length) ||
        same(builtIn[i].identifier, name, length)) {
      return true;
    }
  }
  if (length > 2 && memcmp(name + length - 2, ".c", 2) == 0) {
    // Longer names than this name no module anyone builds.
    char identifier[256];
    const size_t n =
        tav_module_identifier(name, length, identifier, sizeof identifier);
    // loaded_ holds identifiers, so "mod_alias.c" is looked up as "alias_module". A length of 0,
    // for a name with no counterpart or one too long, means not loaded.
    return n != 0 && loaded_.find(identifier, n) != TavNameIndex::kNone;
  }
  return loaded_.find(name, length) != TavNameIndex::kNone;
}
