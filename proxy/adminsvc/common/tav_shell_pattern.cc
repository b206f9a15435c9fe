#include "tav_shell_pattern.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

bool isSpecial(char c) {
  return c == '*' || c == '?' || c == '[' || c == '(' || c == '$' || c == '^' ||
         c == '~';
}

// The steps of an expression, the way a machine that follows every
// possible way at once reads them.
enum NodeKind : unsigned char {
  kChar,   // one character equal to `c`
  kAny,    // any one character
  kSet,    // one character of the set at pattern[a, b), or the range c..hi
  kStar,   // any run: stays, or goes on to the next step without reading
  kEnd,    // goes on only at the end of the name
  kSplit,  // goes on at `a` and at `b` (when b >= 0), reading nothing
  kJump,   // goes on at `a`, reading nothing
  kMatch,
};

struct Node {
  NodeKind kind;
  bool negated;
  bool range;
  char c;
  char hi;
  int a;
  int b;
};

// Room for the nodes and the simulation of expressions of up to a few
// dozen characters without an allocation; longer ones take one block.
constexpr size_t kInlineNodes = 128;

class Machine {
 public:
  Machine() = default;
  ~Machine() { free(heap_); }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Reads pattern[0, length); false when it is not a valid expression (or
  // its nodes cannot be held).
  bool compile(const char* pattern, size_t length);
  bool matches(const char* name, size_t length);

 private:
  bool reserve(size_t count);
  int emit(NodeKind kind) {
    Node& node = nodes_[count_];
    node = Node{kind, false, false, 0, 0, -1, -1};
    return count_++;
  }
  void add(int* list, int* size, int start, bool atEnd);
  bool inSet(const Node& node, char c) const;

  const char* pattern_ = nullptr;
  Node inlineNodes_[kInlineNodes];
  uint32_t inlineMarks_[kInlineNodes];
  int inlineLists_[3 * kInlineNodes];
  void* heap_ = nullptr;
  Node* nodes_ = inlineNodes_;
  uint32_t* marks_ = inlineMarks_;
  int* current_ = inlineLists_;
  int* next_ = inlineLists_ + kInlineNodes;
  int* stack_ = inlineLists_ + 2 * kInlineNodes;
  int count_ = 0;
  uint32_t stamp_ = 0;
};

bool Machine::reserve(size_t count) {
  if (count <= kInlineNodes) return true;
  if (count > (static_cast<size_t>(1) << 28)) return false;
  const size_t bytes =
      count * (sizeof(Node) + sizeof(uint32_t) + 3 * sizeof(int));
  heap_ = malloc(bytes);
  if (heap_ == nullptr) return false;
  char* block = static_cast<char*>(heap_);
  nodes_ = reinterpret_cast<Node*>(block);
  marks_ = reinterpret_cast<uint32_t*>(block + count * sizeof(Node));
  int* lists =
      reinterpret_cast<int*>(block + count * (sizeof(Node) + sizeof(uint32_t)));
  current_ = lists;
  next_ = lists + count;
  stack_ = lists + 2 * count;
  return true;
}

bool Machine::compile(const char* pattern, size_t length) {
  pattern_ = pattern;
  // Each character gives at most two nodes ("|" a jump and a split), and
  // the end one more.
  if (!reserve(2 * length + 1)) return false;
  // Open groups: the split of the alternative being read, the jumps that
  // wait for the group's end (a list through their `a`), and where the
  // alternative began. The stack lives in the three lists, unused while
  // compiling and laid out one after the other: three ints per group, a
  // group takes at least one character, and the lists hold three ints per
  // node, two nodes per character.
  int* groups = current_;
  int depth = 0;
  for (size_t i = 0; i < length; ++i) {
    const char ch = pattern[i];
    switch (ch) {
      case '*': emit(kStar); break;
      case '?': emit(kAny); break;
      case '$': emit(kEnd); break;
      case '\\':
        if (++i == length) return false;
        nodes_[emit(kChar)].c = fold(pattern[i]);
        break;
      case ']':
      case ')':
        if (ch == ']' || depth == 0) return false;
        {
          int* group = groups + 3 * (depth - 1);
          if (count_ == group[2]) return false;  // an empty last alternative
          for (int jump = group[1]; jump >= 0;) {
            const int after = nodes_[jump].a;
            nodes_[jump].a = count_;
            jump = after;
          }
          --depth;
        }
        break;
      case '(': {
        const int split = emit(kSplit);
        nodes_[split].a = split + 1;
        int* group = groups + 3 * depth++;
        group[0] = split;
        group[1] = -1;
        group[2] = count_;
        break;
      }
      case '|': {
        if (depth == 0) {
          nodes_[emit(kChar)].c = ch;
          break;
        }
        int* group = groups + 3 * (depth - 1);
        const int jump = emit(kJump);
        nodes_[jump].a = group[1];
        group[1] = jump;
        const int split = emit(kSplit);
        nodes_[split].a = split + 1;
        nodes_[group[0]].b = split;
        group[0] = split;
        group[2] = count_;
        break;
      }
      case '[': {
        size_t at = i + 1;
        Node& node = nodes_[emit(kSet)];
        if (at < length && pattern[at] == '^' && at + 1 < length &&
            pattern[at + 1] != ']') {
          node.negated = true;
          ++at;
        }
        if (at >= length || pattern[at] == ']') return false;
        if (at + 3 < length && isAlnum(pattern[at]) && pattern[at + 1] == '-' &&
            isAlnum(pattern[at + 2]) && pattern[at + 3] == ']') {
          node.range = true;
          node.c = fold(pattern[at]);
          node.hi = fold(pattern[at + 2]);
          i = at + 3;
          break;
        }
        // The first "]" after the first character ends the set.
        const void* close = memchr(pattern + at + 1, ']', length - at - 1);
        if (close == nullptr) return false;
        const size_t end =
            static_cast<size_t>(static_cast<const char*>(close) - pattern);
        if (pattern[end - 1] == '\\') return false;  // read two ways
        node.a = static_cast<int>(at);
        node.b = static_cast<int>(end);
        i = end;
        break;
      }
      default: nodes_[emit(kChar)].c = fold(ch); break;
    }
  }
  if (depth != 0) return false;
  emit(kMatch);
  return true;
}

bool Machine::inSet(const Node& node, char c) const {
  bool in;
  if (node.range) {
    in = c >= node.c && c <= node.hi;
  } else {
    in = false;
    for (int k = node.a; k < node.b && !in; ++k) in = fold(pattern_[k]) == c;
  }
  return in != node.negated;
}

// Puts `start` and every node reachable from it without reading into the
// list, each once per step: a node is marked with the step's stamp when it
// is first met, so the stack never holds more than all the nodes.
void Machine::add(int* list, int* size, int start, bool atEnd) {
  int top = 0;
  auto push = [&](int i) {
    if (i >= 0 && marks_[i] != stamp_) {
      marks_[i] = stamp_;
      stack_[top++] = i;
    }
  };
  push(start);
  while (top > 0) {
    const int i = stack_[--top];
    const Node& node = nodes_[i];
    switch (node.kind) {
      case kSplit:
        push(node.b);
        push(node.a);
        break;
      case kJump: push(node.a); break;
      case kEnd:
        if (atEnd) push(i + 1);
        break;
      case kStar:
        list[(*size)++] = i;
        push(i + 1);
        break;
      default: list[(*size)++] = i; break;
    }
  }
}

bool Machine::matches(const char* name, size_t length) {
  memset(marks_, 0, static_cast<size_t>(count_) * sizeof(uint32_t));
  int currentSize = 0;
  stamp_ = 1;
  add(current_, &currentSize, 0, length == 0);
  for (size_t p = 0; p < length && currentSize > 0; ++p) {
    const char c = fold(name[p]);
    const bool atEnd = p + 1 == length;
    ++stamp_;
    int nextSize = 0;
    for (int k = 0; k < currentSize; ++k) {
      const int i = current_[k];
      const Node& node = nodes_[i];
      bool goesOn = false;
      switch (node.kind) {
        case kChar: goesOn = node.c == c; break;
        case kAny: goesOn = true; break;
        case kSet: goesOn = inSet(node, c); break;
        case kStar:
          add(next_, &nextSize, i, atEnd);  // stays, and may go on
          break;
        default: break;
      }
      if (goesOn) add(next_, &nextSize, i + 1, atEnd);
    }
    int* swap = current_;
    current_ = next_;
    next_ = swap;
    currentSize = nextSize;
  }
  for (int k = 0; k < currentSize; ++k)
    if (nodes_[current_[k]].kind == kMatch) return true;
  return false;
}

// Where the expression is split by "~", or `length` when it is not.
size_t exclusionAt(const char* pattern, size_t length) {
  for (size_t x = length; x-- > 1;) {
    if (pattern[x] == '~' && pattern[x - 1] != '\\') return x;
  }
  return length;
}

bool sameText(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// What one look at an expression tells, before any matching.
struct Outline {
  bool special = false;  // a character that makes it an expression
  int tildes = 0;
  // The plain text it begins and ends with: every name it matches begins
  // and ends so (unknown, 0, where "$", "~" or "\\" could change that).
  size_t head = 0;
  size_t tail = 0;
};

Outline outline(const char* pattern, size_t length) {
  Outline o;
  size_t first = length;
  size_t last = length;
  bool bounded = true;
  for (size_t i = 0; i < length; ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      bounded = false;
      ++i;
      continue;
    }
    if (isSpecial(c)) o.special = true;
    if (c == '~') ++o.tildes;
    if (c == '$' || c == '~') bounded = false;
    if (isSpecial(c) || c == ']' || c == ')' || c == '|') {
      if (first == length) first = i;
      last = i;
    }
  }
  if (bounded && first != length) {
    o.head = first;
    o.tail = length - last - 1;
  }
  return o;
}

bool matchPart(const char* pattern, size_t length, const char* name,
               size_t nameLength, bool* valid) {
  Machine machine;
  *valid = machine.compile(pattern, length);
  return *valid && machine.matches(name, nameLength);
}

// Matches an expression with special characters: false, *valid false,
// for one the server refuses.
bool matchExpression(const char* pattern, size_t length, const Outline& o,
                     const char* name, size_t nameLength, bool* valid) {
  *valid = o.tildes <= 1;
  if (!*valid) return false;
  // Names that cannot match need no machine, but the expression must
  // still be valid for the answer to be the server's: checked only when
  // the name gets past the plain text at both ends.
  const bool ends =
      o.head + o.tail <= nameLength && sameText(pattern, name, o.head) &&
      sameText(pattern + length - o.tail, name + nameLength - o.tail, o.tail);
  const size_t split = exclusionAt(pattern, length);
  if (split == length) {
    if (!ends) {
      Machine machine;
      *valid = machine.compile(pattern, length);
      return false;
    }
    return matchPart(pattern, length, name, nameLength, valid);
  }
  bool validAfter;
  const bool before = matchPart(pattern, split, name, nameLength, valid);
  const bool after = matchPart(pattern + split + 1, length - split - 1, name,
                               nameLength, &validAfter);
  *valid = *valid && validAfter;
  return *valid && before && !after;
}

}  // namespace

TavShellPatternKind tav_shell_pattern_kind(const char* pattern, size_t length) {
  const Outline o = outline(pattern, length);
  bool valid;
  if (o.special) {
    matchExpression(pattern, length, o, "", 0, &valid);
  } else {
    Machine machine;
    valid = machine.compile(pattern, length);
  }
  if (!valid) return TavShellPatternKind::kInvalid;
  return o.special ? TavShellPatternKind::kPattern
                   : TavShellPatternKind::kExact;
}

TavHostAnswer tav_host_answers(const char* host, size_t length,
                               const char* name, size_t nameLength) {
  if (length == nameLength && sameText(host, name, length))
    return TavHostAnswer::kExact;
  const Outline o = outline(host, length);
  if (!o.special) return TavHostAnswer::kNone;
  bool valid;
  return matchExpression(host, length, o, name, nameLength, &valid)
             ? TavHostAnswer::kPattern
             : TavHostAnswer::kNone;
}

bool tav_shell_pattern_matches(const char* pattern, size_t length,
                               const char* name, size_t nameLength) {
  const Outline o = outline(pattern, length);
  bool valid;
  if (o.special)
    return matchExpression(pattern, length, o, name, nameLength, &valid);
  Machine machine;
  return machine.compile(pattern, length) && length == nameLength &&
         sameText(pattern, name, length);
}
