#include "tav_variables.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include <kzsvc/tav_messages.h>

#include "tav_byte_buffer.h"

// One variable: its name and value follow the header in the same block,
// each NUL-terminated. What the entry remembers of its last expansion is
// valid for one chain and one state of every scope (see Memo).
struct TavVariableScope::Entry {
  bool live;   // false once undefined; the entry stays for a later define
  bool plain;  // the value holds no "$": it expands to itself
  size_t nameLength;
  size_t valueLength;

  struct Memo {
    uint64_t serial = 0;  // the chain's start scope
    uint64_t clock = 0;   // the state of all scopes
    TavVarSyntax syntax = TavVarSyntax::kIplanet6;
    // kNone: expanded to `length` bytes, `work` and `height` levels of
    // values; else the problem met (kTooLong and kTooDeep: at least
    // `length`, `work` and `height` were needed).
    TavVarProblem problem = TavVarProblem::kNone;
    size_t length = 0;
    size_t work = 0;
    int height = 0;
    // The expanded text (kNone), or the problem's name, when it fits.
    bool hasText = false;
    size_t textLength = 0;
  };
  Memo memo;
  char* memoText;  // kTavVarMemoText bytes, taken when first needed

  const char* name() const { return reinterpret_cast<const char*>(this + 1); }
  const char* value() const { return name() + nameLength + 1; }
};

namespace {

typedef TavVariableScope::Entry Entry;

// Every scope and every change of one gets a new value: what an entry
// remembers is valid only while the value it was made at is current.
uint64_t gClock = 0;

void freeEntry(Entry* entry) {
  if (entry == nullptr) return;
  free(entry->memoText);
  free(entry);
}

Entry* newEntry(const char* name, size_t nameLength, const char* value,
                size_t valueLength) {
  if (nameLength > kTavVarMaxExpanded * 1024 ||
      valueLength > static_cast<size_t>(-1) / 2 - nameLength - sizeof(Entry))
    return nullptr;
  Entry* entry = static_cast<Entry*>(
      malloc(sizeof(Entry) + nameLength + 1 + valueLength + 1));
  if (entry == nullptr) return nullptr;
  new (entry) Entry();
  entry->live = true;
  // An empty name or value may come as a null pointer (an empty buffer's
  // data), which no byte function may be handed.
  entry->plain = valueLength == 0 || memchr(value, '$', valueLength) == nullptr;
  entry->nameLength = nameLength;
  entry->valueLength = valueLength;
  entry->memoText = nullptr;
  char* bytes = reinterpret_cast<char*>(entry + 1);
  if (nameLength != 0) memcpy(bytes, name, nameLength);
  bytes[nameLength] = 0;
  if (valueLength != 0) memcpy(bytes + nameLength + 1, value, valueLength);
  bytes[nameLength + 1 + valueLength] = 0;
  return entry;
}

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isAlpha(c) || isDigit(c) || c == '_'; }
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         c == '\v';
}

// The variables an iPlanet 7 server defines for each request; a reference
// to one of them in an object-file parameter is resolved per request, and
// before any variable of server.xml. ("id", the virtual server's name, is
// the caller's to define.)
bool isRequestVariable(const char* name, size_t length) {
  static const char* const kNames[] = {
      "auth_group",     "auth_type", "auth_user", "browser",    "chunked",
      "code",           "dns",       "internal",  "ip",         "keep_alive",
      "keysize",        "method",    "path",      "path_info",  "ppath",
      "protocol",       "query",     "reason",    "referer",    "restarted",
      "secret_keysize", "security",  "senthdrs",  "server_url", "time",
      "time_day",       "time_hour", "time_min",  "time_mon",   "time_sec",
      "time_wday",      "time_year", "type",      "uri",        "url",
      "urlhost",
  };
  for (const char* known : kNames) {
    if (strlen(known) == length && memcmp(known, name, length) == 0)
      return true;
  }
  return false;
}

constexpr size_t kUnclosed = ~static_cast<size_t>(0);

// Where the bracketed part that starts at text[at] (an opening `open`)
// ends, just after its closing `close`, skipping quoted strings and nested
// pairs; kUnclosed when it is never closed.
size_t skipBracketed(const char* text, size_t length, size_t at, char open,
                     char close) {
  int depth = 0;
  for (size_t i = at; i < length; ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      for (++i; i < length && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
      if (i >= length) return kUnclosed;
    } else if (c == open) {
      ++depth;
    } else if (c == close && --depth == 0) {
      return i + 1;
    }
  }
  return kUnclosed;
}

// What a "$" (or Apache's "${") at text[at] begins.
struct Reference {
  enum Kind {
    kLiteral,      // itself: `end` is just after the "$"
    kDollar,       // "$$"
    kVariable,     // a name to look up
    kRequestTime,  // kept as written
    kBad,          // iPlanet 7: no reference; `name` is what follows
  } kind;
  size_t end;  // just after the reference
  const char* name;
  size_t nameLength;
};

Reference scanIplanet6(const char* text, size_t length, size_t at) {
  Reference ref = {Reference::kLiteral, at + 1, nullptr, 0};
  if (at + 1 >= length) return ref;
  if (text[at + 1] == '$') {
    ref.kind = Reference::kDollar;
    ref.end = at + 2;
  } else if (isAlpha(text[at + 1])) {
    size_t end = at + 2;
    while (end < length && isNameChar(text[end])) ++end;
    ref = {Reference::kVariable, end, text + at + 1, end - at - 1};
  }
  return ref;
}

// The server's rules for "$" in an interpolated string. Inside a
// variable's value (`nested`) only names and "$$" are allowed.
Reference scanIplanet7(const char* text, size_t length, size_t at,
                       bool nested) {
  Reference ref = {Reference::kLiteral, at + 1, nullptr, 0};
  if (at + 1 >= length) return ref;  // a "$" at the end is itself
  const char next = text[at + 1];
  if (next == '$') return {Reference::kDollar, at + 2, nullptr, 0};
  if (next == '(') {
    const size_t end = skipBracketed(text, length, at + 1, '(', ')');
    if (end == kUnclosed) return {Reference::kBad, length, text + at + 1, 1};
    return {nested ? Reference::kBad : Reference::kRequestTime, end,
            text + at + 1, end - at - 1};
  }
  const bool braced = next == '{';
  size_t i = at + (braced ? 2 : 1);
  if (braced)
    while (i < length && isBlank(text[i])) ++i;
  const size_t nameStart = i;
  bool variable = false;
  if (i < length && text[i] == '&') {
    ++i;
  } else if (i < length && isDigit(text[i])) {
    while (i < length && isDigit(text[i])) ++i;
  } else if (i < length && (isAlpha(text[i]) || text[i] == '_')) {
    while (i < length && isNameChar(text[i])) ++i;
    variable = true;
  } else {
    return {Reference::kBad, i < length ? i + 1 : length, text + nameStart,
            i < length ? size_t(1) : size_t(0)};
  }
  ref.name = text + nameStart;
  ref.nameLength = i - nameStart;
  size_t end = i;
  if (braced)
    while (end < length && isBlank(text[end])) ++end;
  bool map = false;
  if (variable && end < length && text[end] == '{') {
    map = true;
    end = skipBracketed(text, length, end, '{', '}');
    if (end == kUnclosed)
      return {Reference::kBad, length, ref.name, ref.nameLength};
  }
  if (braced) {
    while (end < length && isBlank(text[end])) ++end;
    if (end >= length || text[end] != '}')
      return {Reference::kBad, end < length ? end + 1 : length, ref.name,
              ref.nameLength};
    ++end;
  }
  ref.end = end;
  if (!variable || map ||
      (!nested && isRequestVariable(ref.name, ref.nameLength))) {
    ref.kind = nested ? Reference::kBad : Reference::kRequestTime;
  } else {
    ref.kind = Reference::kVariable;
  }
  return ref;
}

Reference scanApache(const char* text, size_t length, size_t at) {
  Reference ref = {Reference::kLiteral, at + 1, nullptr, 0};
  if (at + 1 >= length || text[at + 1] != '{') return ref;
  const void* close = memchr(text + at + 2, '}', length - at - 2);
  if (close == nullptr) return ref;
  const char* end = static_cast<const char*>(close);
  return {Reference::kVariable, static_cast<size_t>(end - text) + 1,
          text + at + 2, static_cast<size_t>(end - text) - at - 2};
}

}  // namespace

const char* tav_var_problem_text(TavVarProblem problem) {
  switch (problem) {
    case TavVarProblem::kNone: return "no problem";
    case TavVarProblem::kUndefined: return "undefined variable";
    case TavVarProblem::kLoop: return "variable refers to itself";
    case TavVarProblem::kTooDeep: return "variables nested too deep";
    case TavVarProblem::kTooLong: return "expanded text too long";
    case TavVarProblem::kSyntax: return "not a variable reference";
    case TavVarProblem::kRequestTime: return "resolved per request";
  }
  return "";
}

namespace {

Reference scanReference(TavVarSyntax syntax, const char* text, size_t length,
                        size_t at, bool nested) {
  switch (syntax) {
    case TavVarSyntax::kIplanet6: return scanIplanet6(text, length, at);
    case TavVarSyntax::kIplanet7: return scanIplanet7(text, length, at, nested);
    case TavVarSyntax::kApache: break;
  }
  return scanApache(text, length, at);
}

}  // namespace

void tav_var_references(TavVarSyntax syntax, const char* text, size_t length,
                        void (*visit)(void* context, const char* name,
                                      size_t nameLength),
                        void* context) {
  size_t from = 0;
  while (from < length) {
    const void* dollar = memchr(text + from, '$', length - from);
    if (dollar == nullptr) return;
    const size_t at =
        static_cast<size_t>(static_cast<const char*>(dollar) - text);
    const Reference ref = scanReference(syntax, text, length, at, false);
    if (ref.kind == Reference::kVariable)
      visit(context, ref.name, ref.nameLength);
    from = ref.end;
  }
}

TavVariableScope::TavVariableScope(const TavVariableScope* parent)
    : parent_(parent), names_(TavNameIndex::Case::kExact), serial_(++gClock) {}

TavVariableScope::~TavVariableScope() {
  for (size_t i = 0; i < entries_.size(); ++i) freeEntry(entries_[i]);
}

Entry* TavVariableScope::lookHere(const char* name, size_t nameLength) const {
  const uint32_t index = names_.find(name, nameLength);
  return index != TavNameIndex::kNone ? entries_[index] : nullptr;
}

uint32_t TavVariableScope::define(const char* name, size_t nameLength,
                                  const char* value, size_t valueLength) {
  Entry* entry = newEntry(name, nameLength, value, valueLength);
  if (entry == nullptr) return TAV_MSG_NO_MEMORY;
  const uint32_t index = names_.find(name, nameLength);
  if (index != TavNameIndex::kNone) {
    // The new block takes the old one's place.
    if (!entries_[index]->live) ++live_;
    freeEntry(entries_[index]);
    entries_[index] = entry;
  } else {
    const uint32_t number = static_cast<uint32_t>(entries_.size());
    if (!entries_.push(entry)) {
      freeEntry(entry);
      return TAV_MSG_NO_MEMORY;
    }
    const uint32_t rc = names_.set(name, nameLength, number);
    if (rc != 0) {
      entries_.truncate(number);
      freeEntry(entry);
      return rc;
    }
    ++live_;
  }
  ++gClock;
  return 0;
}

uint32_t TavVariableScope::define(const char* name, const char* value) {
  return define(name, strlen(name), value, strlen(value));
}

bool TavVariableScope::undefine(const char* name, size_t nameLength) {
  Entry* entry = lookHere(name, nameLength);
  if (entry == nullptr || !entry->live) return false;
  entry->live = false;
  --live_;
  ++gClock;
  return true;
}

void TavVariableScope::clear() {
  // The entries stay filed, ended: a later definition of the same name
  // takes its entry's place, as after an undefine.
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i]->live = false;
  live_ = 0;
  ++gClock;
}

uint32_t TavVariableScope::absorb(const TavVariableScope& chain) {
  // The farthest scope first, so that a nearer definition replaces a
  // farther one of the same name.
  if (chain.parent_ != nullptr) {
    const uint32_t rc = absorb(*chain.parent_);
    if (rc != 0) return rc;
  }
  for (size_t i = 0; i < chain.entries_.size(); ++i) {
    const Entry* entry = chain.entries_[i];
    if (!entry->live) continue;
    const uint32_t rc = define(entry->name(), entry->nameLength, entry->value(),
                               entry->valueLength);
    if (rc != 0) return rc;
  }
  return 0;
}

const char* TavVariableScope::find(const char* name, size_t nameLength,
                                   size_t* valueLength) const {
  for (const TavVariableScope* scope = this; scope != nullptr;
       scope = scope->parent_) {
    const Entry* entry = scope->lookHere(name, nameLength);
    if (entry != nullptr && entry->live) {
      *valueLength = entry->valueLength;
      return entry->value();
    }
  }
  return nullptr;
}

const char* TavVariableScope::definedName(size_t index, size_t* length) const {
  const Entry* entry = entries_[index];
  if (!entry->live) return nullptr;
  *length = entry->nameLength;
  return entry->name();
}

const char* TavVariableScope::definedValue(size_t index, size_t* length) const {
  const Entry* entry = entries_[index];
  if (!entry->live) return nullptr;
  *length = entry->valueLength;
  return entry->value();
}

// One call of expand(): the chain, the bounds and what has been used of
// them, and the variables being expanded (to see loops).
struct TavVariableScope::Expansion {
  const TavVariableScope* start;
  TavVarSyntax syntax;
  TavVarFinding* finding;
  uint32_t rc = 0;  // TAV_MSG_NO_MEMORY once memory ran out
  size_t work = 0;
  // ancestors[d]: the variable whose value is read at depth d (from 1).
  const Entry* ancestors[kTavVarMaxDepth + 1];

  // The name a problem of the text read at `depth` goes under.
  const char* nameAt(int depth, size_t* length) const {
    if (depth == 0) {
      *length = 0;
      return "";
    }
    *length = ancestors[depth]->nameLength;
    return ancestors[depth]->name();
  }

  // Records the first problem; false so that callers can return it.
  bool fail(TavVarProblem problem, const char* name, size_t length) {
    if (finding->problem == TavVarProblem::kNone ||
        finding->problem == TavVarProblem::kRequestTime) {
      finding->problem = problem;
      if (!finding->name.set(name, static_cast<int>(length))) {
        finding->name.reset();
        rc = TAV_MSG_NO_MEMORY;
      }
    }
    return false;
  }

  bool put(TavByteBuffer* out, const char* bytes, size_t length,
           const char* name, size_t nameLength) {
    if (out->size() + length > kTavVarMaxExpanded)
      return fail(TavVarProblem::kTooLong, name, nameLength);
    if (!out->append(bytes, length)) {
      rc = TAV_MSG_NO_MEMORY;
      return false;
    }
    return true;
  }

  bool spend(size_t units, const char* name, size_t length) {
    work += units;
    if (work > kTavVarMaxWork)
      return fail(TavVarProblem::kTooLong, name, length);
    return true;
  }

  Entry* lookUp(const char* name, size_t length) const {
    for (const TavVariableScope* scope = start; scope != nullptr;
         scope = scope->parent_) {
      Entry* entry = scope->lookHere(name, length);
      if (entry != nullptr && entry->live) return entry;
    }
    return nullptr;
  }

  bool memoValid(const Entry& entry) const {
    return entry.memo.serial == start->serial_ && entry.memo.clock == gClock &&
           entry.memo.syntax == syntax;
  }

  void remember(Entry* entry, TavVarProblem problem, size_t length,
                size_t spent, int levels, const char* text, size_t textLength) {
    Entry::Memo& memo = entry->memo;
    memo.serial = start->serial_;
    memo.clock = gClock;
    memo.syntax = syntax;
    memo.problem = problem;
    memo.length = length;
    memo.work = spent;
    memo.height = levels;
    memo.hasText = false;
    if (text == nullptr || textLength > kTavVarMemoText) return;
    if (entry->memoText == nullptr) {
      entry->memoText = static_cast<char*>(malloc(kTavVarMemoText));
      if (entry->memoText == nullptr) return;  // only a shortcut is lost
    }
    memcpy(entry->memoText, text, textLength);
    memo.hasText = true;
    memo.textLength = textLength;
  }

  // Each sets *levels to the number of values read at and below `depth`
  // (the height the depth bound is checked against).
  bool expandText(const char* text, size_t length, int depth,
                  TavByteBuffer* out, int* levels);
  bool expandEntry(Entry* entry, int depth, TavByteBuffer* out, int* levels);
};

bool TavVariableScope::Expansion::expandEntry(Entry* entry, int depth,
                                              TavByteBuffer* out, int* levels) {
  *levels = 1;
  const char* name = entry->name();
  const size_t nameLength = entry->nameLength;
  for (int i = 1; i < depth; ++i) {
    if (ancestors[i] == entry)
      return fail(TavVarProblem::kLoop, name, nameLength);
  }
  if (depth > kTavVarMaxDepth)
    return fail(TavVarProblem::kTooDeep, name, nameLength);
  if (syntax == TavVarSyntax::kApache || entry->plain) {
    if (!spend(1, name, nameLength)) return false;
    return put(out, entry->value(), entry->valueLength, name, nameLength);
  }
  if (memoValid(*entry)) {
    const Entry::Memo& memo = entry->memo;
    switch (memo.problem) {
      case TavVarProblem::kNone:
        if (depth - 1 + memo.height > kTavVarMaxDepth)
          return fail(TavVarProblem::kTooDeep, name, nameLength);
        if (out->size() + memo.length > kTavVarMaxExpanded)
          return fail(TavVarProblem::kTooLong, name, nameLength);
        if (memo.hasText) {
          *levels = memo.height;
          if (!spend(1 + memo.textLength, name, nameLength)) return false;
          return put(out, entry->memoText, memo.textLength, name, nameLength);
        }
        if (work + memo.work > kTavVarMaxWork)
          return fail(TavVarProblem::kTooLong, name, nameLength);
        break;  // long: expanded again, at a cost known to fit
      case TavVarProblem::kTooLong:
        if (out->size() + memo.length > kTavVarMaxExpanded ||
            work + memo.work > kTavVarMaxWork)
          return fail(TavVarProblem::kTooLong, name, nameLength);
        break;
      case TavVarProblem::kTooDeep:
        if (depth - 1 + memo.height > kTavVarMaxDepth)
          return fail(TavVarProblem::kTooDeep, name, nameLength);
        break;
      default:
        // A problem of the value itself, met again wherever it is used.
        if (memo.hasText)
          return fail(memo.problem, entry->memoText, memo.textLength);
        break;
    }
  }
  ancestors[depth] = entry;
  const size_t outBefore = out->size();
  const size_t workBefore = work;
  const bool ok =
      expandText(entry->value(), entry->valueLength, depth, out, levels);
  const size_t produced = out->size() - outBefore;
  if (rc != 0) return false;
  if (ok) {
    remember(entry, TavVarProblem::kNone, produced, work - workBefore, *levels,
             out->data() + outBefore, produced);
  } else if (finding->problem == TavVarProblem::kTooLong ||
             finding->problem == TavVarProblem::kTooDeep) {
    // What this value needed so far, at the least.
    remember(entry, finding->problem, produced, work - workBefore,
             finding->problem == TavVarProblem::kTooDeep
                 ? kTavVarMaxDepth + 2 - depth
                 : *levels,
             nullptr, 0);
  } else if (finding->problem != TavVarProblem::kNone) {
    remember(entry, finding->problem, 0, 0, 0, finding->name.getData(),
             static_cast<size_t>(finding->name.getLen()));
  }
  return ok;
}

bool TavVariableScope::Expansion::expandText(const char* text, size_t length,
                                             int depth, TavByteBuffer* out,
                                             int* levels) {
  *levels = 1;
  size_t nameLength;
  const char* name = nameAt(depth, &nameLength);
  size_t from = 0;
  while (from < length) {
    const void* dollar = memchr(text + from, '$', length - from);
    const size_t at =
        dollar != nullptr
            ? static_cast<size_t>(static_cast<const char*>(dollar) - text)
            : length;
    // The text given is read once whatever it holds; what is bounded is
    // the reading of values, which references can multiply.
    if ((depth > 0 && !spend(at - from, name, nameLength)) ||
        !put(out, text + from, at - from, name, nameLength))
      return false;
    if (at == length) break;
    const Reference ref = scanReference(syntax, text, length, at, depth > 0);
    if (depth > 0 && !spend(ref.end - at, name, nameLength)) return false;
    switch (ref.kind) {
      case Reference::kLiteral:
        if (!put(out, "$", 1, name, nameLength)) return false;
        break;
      case Reference::kDollar:
        // The server unescapes "$$" in the text it interpolates, not in a
        // value it puts in.
        if (!put(out, "$$",
                 syntax == TavVarSyntax::kIplanet7 && depth > 0 ? 2 : 1, name,
                 nameLength))
          return false;
        break;
      case Reference::kRequestTime:
        if (finding->problem == TavVarProblem::kNone) {
          finding->problem = TavVarProblem::kRequestTime;
          if (!finding->name.set(ref.name, static_cast<int>(ref.nameLength))) {
            rc = TAV_MSG_NO_MEMORY;
            return false;
          }
        }
        if (!put(out, text + at, ref.end - at, ref.name, ref.nameLength))
          return false;
        break;
      case Reference::kBad:
        return fail(TavVarProblem::kSyntax, ref.name, ref.nameLength);
      case Reference::kVariable: {
        Entry* entry = lookUp(ref.name, ref.nameLength);
        if (entry == nullptr) {
          if (syntax != TavVarSyntax::kApache)
            return fail(TavVarProblem::kUndefined, ref.name, ref.nameLength);
          fail(TavVarProblem::kUndefined, ref.name, ref.nameLength);
          if (rc != 0 ||
              !put(out, text + at, ref.end - at, ref.name, ref.nameLength))
            return false;
          break;
        }
        int below;
        if (!expandEntry(entry, depth + 1, out, &below)) return false;
        if (below + 1 > *levels) *levels = below + 1;
        break;
      }
    }
    from = ref.end;
  }
  return true;
}

uint32_t TavVariableScope::expand(TavVarSyntax syntax, const char* text,
                                  size_t length, TavLCPString* out,
                                  TavVarFinding* finding) const {
  finding->problem = TavVarProblem::kNone;
  finding->name.reset();
  out->reset();
  // No reference: the text itself, at the cost of a copy.
  if (length == 0 || memchr(text, '$', length) == nullptr) {
    if (length > kTavVarMaxExpanded) finding->problem = TavVarProblem::kTooLong;
    return length <= 0x7fffffff &&
                   out->set(length != 0 ? text : "", static_cast<int>(length))
               ? 0u
               : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
  }
  Expansion expansion;
  expansion.start = this;
  expansion.syntax = syntax;
  expansion.finding = finding;
  // Built where it can grow by doubling, then handed over once.
  TavByteBuffer expanded;
  int levels;
  const bool ok = expansion.expandText(text, length, 0, &expanded, &levels);
  if (expansion.rc != 0) return expansion.rc;
  // On a problem the text stays as it was written.
  const char* result = ok ? expanded.data() : text;
  const size_t resultLength = ok ? expanded.size() : length;
  if (resultLength > 0x7fffffff || !out->set(result != nullptr ? result : "",
                                             static_cast<int>(resultLength)))
    return TAV_MSG_NO_MEMORY;
  return 0;
}

bool TavVariableList::add(const char* name, size_t nameLength,
                          const char* value, size_t valueLength) {
  const size_t before = list_.size();
  if (list_.appendText(name, nameLength) &&
      list_.appendText(value, valueLength))
    return true;
  list_.truncate(before);
  return false;
}

uint32_t TavVariableList::defineIn(TavVariableScope* scope) const {
  if (list_.size() == 0) return 0;
  const char* p = list_.data();
  const char* end = p + list_.size();
  while (p < end) {
    const size_t nameLength = strlen(p);
    const char* value = p + nameLength + 1;
    const size_t valueLength = strlen(value);
    const uint32_t rc = scope->define(p, nameLength, value, valueLength);
    if (rc != 0) return rc;
    p = value + valueLength + 1;
  }
  return 0;
}
