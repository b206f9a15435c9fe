// Variables of a configuration: names that stand for values, and the
// expansion of references to them in a text.
//
// A scope holds the variables defined at one level (an iPlanet virtual
// server, its class, the server; Apache's Define lines) in a hash table, so
// a lookup costs the length of the name however many variables there are.
// A name not defined in a scope is looked for in its parent, and so on up
// the chain. Where a server predefines a name that nothing may override
// (the iPlanet $id), the caller gives it a scope of its own at the start of
// the chain.
//
// Expansion reads references in one of the syntaxes below. Whatever the
// input, it is bounded: the expanded text of one call stays within
// kTavVarMaxExpanded bytes, references nest at most kTavVarMaxDepth deep,
// and the work of one call (bytes read and references resolved) stays
// within kTavVarMaxWork. A value without any "$" costs nothing to measure,
// and what a variable expands to is remembered per chain (its length
// always, its text when short), so using a variable again costs what
// copying its text costs. What is promised: time and memory linear in the
// size of the configuration, whatever it holds (the table's entries, and at
// most kTavVarMemoText bytes of remembered text per variable).
#ifndef PROXY_ADMINSVC_COMMON_TAV_VARIABLES_H
#define PROXY_ADMINSVC_COMMON_TAV_VARIABLES_H

#include <stddef.h>
#include <stdint.h>

#include <quorvel/tav_string.h>

#include "tav_byte_buffer.h"
#include "tav_name_index.h"

// Bounds of one expansion.
constexpr size_t kTavVarMaxExpanded = 64 * 1024;  // bytes of expanded text
constexpr int kTavVarMaxDepth = 32;  // values expanded within values
constexpr size_t kTavVarMaxWork = 4 * kTavVarMaxExpanded;
// Remembered text of one variable's expansion, at most.
constexpr size_t kTavVarMemoText = 256;

// How references are written.
enum class TavVarSyntax {
  // iPlanet 6.x object files: "$name", the name a letter and then letters,
  // digits and "_"; "$$" stands for "$"; any other "$" is itself. Values
  // are expanded in turn.
  kIplanet6,
  // iPlanet 7 object files: also "${name}" (blanks inside the braces
  // allowed), names may begin with "_"; "$$" stands for "$" in the text
  // expanded, while inside a variable's value it stays "$$" (the server
  // puts a value in without a second unescaping). A reference only a
  // request can resolve (a predefined request variable such as $uri, "$1",
  // "$&", "$(expression)", "$map{key}") stays as written; a "$" followed by
  // anything else is an error, as the server refuses it.
  kIplanet7,
  // Apache: "${NAME}", the name up to the first "}"; a value is put in as
  // it is, never expanded again. An undefined name stays as written (the
  // rest of the text is still expanded); "$" anywhere else is itself.
  kApache,
};

// What an expansion found beside the text it made.
enum class TavVarProblem {
  kNone,
  // A name no scope defines. iPlanet: the text stays as written; Apache:
  // the reference does.
  kUndefined,
  // A value refers back to a variable being expanded (the name is where
  // the loop closes); the text stays as written.
  kLoop,
  // References nested deeper than kTavVarMaxDepth; the text stays as
  // written.
  kTooDeep,
  // The expanded text would pass kTavVarMaxExpanded, or the work
  // kTavVarMaxWork; the text stays as written.
  kTooLong,
  // iPlanet 7: a "$" that begins no reference (the name is what follows
  // it); the text stays as written.
  kSyntax,
  // iPlanet 7: a reference that only a request can resolve; it stays as
  // written and the rest is expanded. Not an error of the configuration.
  kRequestTime,
};

// A short text for messages ("undefined variable", ...).
const char* tav_var_problem_text(TavVarProblem problem);

// Calls `visit` with each variable name that `text` (its first `length`
// bytes) refers to itself, in the order written, as `syntax` reads
// references; the names inside their values are not visited, nor are
// references only a request resolves. For showing a person which variables
// a text uses.
void tav_var_references(TavVarSyntax syntax, const char* text, size_t length,
                        void (*visit)(void* context, const char* name,
                                      size_t nameLength),
                        void* context);

// The first problem of an expansion, with the variable's name.
struct TavVarFinding {
  TavVarProblem problem = TavVarProblem::kNone;
  TavLCPString name;
};

class TavVariableScope {
 public:
  // A scope whose undefined names are looked for in `parent` (which must
  // outlive it), or nowhere.
  explicit TavVariableScope(const TavVariableScope* parent = nullptr);
  ~TavVariableScope();
  TavVariableScope(const TavVariableScope&) = delete;
  TavVariableScope& operator=(const TavVariableScope&) = delete;

  // Defines `name` as `value` in this scope, replacing an earlier
  // definition here. 0, or TAV_MSG_NO_MEMORY (the scope then unchanged).
  [[nodiscard]] uint32_t define(const char* name, size_t nameLength,
                                const char* value, size_t valueLength);
  [[nodiscard]] uint32_t define(const char* name, const char* value);
  // Ends the definition of `name` in this scope (Apache's UnDefine); a
  // parent's stays visible. False when it was not defined here.
  bool undefine(const char* name, size_t nameLength);
  // Ends every definition of this scope.
  void clear();

  // The value of `name` in this scope or the nearest parent that defines
  // it, or null; *valueLength is set when found.
  const char* find(const char* name, size_t nameLength,
                   size_t* valueLength) const;

  // Variables defined in this scope (not counting parents).
  int size() const { return live_; }
  // The names defined in this scope so far, in the order each was first
  // defined: index 0 to definedCount() - 1. The name, and its value, are
  // null for a name undefined again; both are valid until the next
  // change of the scope.
  size_t definedCount() const { return entries_.size(); }
  const char* definedName(size_t index, size_t* length) const;
  const char* definedValue(size_t index, size_t* length) const;

  // Defines here every name that `chain` finds (in it or its parents),
  // with the value found there: a scope that answers alone as the chain
  // does, for a caller that keeps a chain's variables after its scopes are
  // gone (this scope must not be one of the chain). 0, or
  // TAV_MSG_NO_MEMORY (what was defined so far stays).
  [[nodiscard]] uint32_t absorb(const TavVariableScope& chain);

  // Expands the references in `text` (its first `length` bytes) with this
  // scope as the start of the chain, into `out` (replacing what it held).
  // `finding` receives the first problem, if any; the text then stays as
  // written unless the problem says otherwise. 0, or TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t expand(TavVarSyntax syntax, const char* text,
                                size_t length, TavLCPString* out,
                                TavVarFinding* finding) const;

  struct Entry;  // one variable, its name and value in one block

 private:
  struct Expansion;
  friend struct Expansion;

  Entry* lookHere(const char* name, size_t nameLength) const;

  const TavVariableScope* parent_;
  // Each name's entry, by its number in the index.
  TavNameIndex names_;
  TavRecordArray<Entry*> entries_;
  int live_ = 0;
  // Tells this scope apart from any scope before it for what the entries
  // remember of their expansions.
  uint64_t serial_;
};

// Definitions as a configuration gives them, kept in order as text for a
// scope made of them later: for a level of a configuration (a virtual
// server, a class) whose variables matter only if it is the one asked for.
class TavVariableList {
 public:
  // False when memory ran out (the list then as it was).
  [[nodiscard]] bool add(const char* name, size_t nameLength, const char* value,
                         size_t valueLength);
  void clear() { list_.clear(); }
  void swap(TavVariableList& other) { list_.swap(other.list_); }
  bool empty() const { return list_.size() == 0; }
  // Defines each in `scope`, in order: a later definition of a name
  // replaces an earlier one. 0, or TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t defineIn(TavVariableScope* scope) const;

 private:
  TavByteBuffer list_;  // name NUL value NUL, ...
};

#endif  // PROXY_ADMINSVC_COMMON_TAV_VARIABLES_H
