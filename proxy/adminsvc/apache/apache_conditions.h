// Start-up conditions of an Apache configuration: <IfDefine>, <IfModule>,
// <IfVersion> and <IfFile> sections, evaluated as the server evaluates them
// while it reads its files, so that nothing inside a section whose
// condition fails is read (no Define, no LoadModule, no Include, no
// <VirtualHost>).
//
// How the server reads them, and what is kept of it here:
//   - A section starts with "<IfDefine", "<IfModule", "<IfVersion" or
//     "<IfFile" (any letter case) as the first word of a line and ends with
//     "</IfDefine>" and so on. Its arguments run to the last ">" of the
//     line; text after that ">" is ignored.
//   - <IfDefine [!]NAME>, <IfModule [!]MODULE>, <IfFile [!]PATH>: a "!" at
//     the start negates (blanks after it are passed over: "! A" is "!A");
//     only the first word counts (quotes as the server reads them,
//     apache_word.h); "!!A" asks whether "!A" is defined. A name is
//     compared with its letter case.
//   - <IfVersion [[!]operator] version>: the operators = == > >= < <= and ~
//     (a regular expression), "= /re/" and "/re/" alone (a regular
//     expression too), each negated by a "!" before it. A version is
//     major[.minor[.patch]], missing parts 0. The server's version is 2.4
//     with its patch level unknown: a comparison whose outcome differs
//     between patch levels (">= 2.4.30", "= 2.4") counts as true, negated
//     or not. A regular expression is tried on 2.4.0 to 2.4.99, as a POSIX
//     extended one with \d, \D, \s, \S, \w, \W read as the server reads
//     them; one that cannot be compiled here counts as true.
//   - Sections nest; inside one that fails, only starts and ends of its
//     own kind are counted, to find its end. A section never closed ends
//     at the end of the file that opened it (the server refuses a failing
//     one and lets a holding one end there silently); an end without its
//     start is ignored (the server refuses it).
//   - A start without an argument, without its ">", or an <IfVersion>
//     that is not one of the forms above is refused by the server. Here
//     the line is ignored with a reason the caller records, and its
//     section is skipped.
//
// The caller hands over the configuration's logical lines (continuations
// joined, comments gone). While no section is skipping, only a line whose
// first character after its blanks is "<" can concern the conditions, so
// the caller looks at nothing else and a configuration without conditions
// costs one comparison a line. Variables in a start line are the caller's
// to expand before take(); a skipped line is never expanded, as the
// server never expands it.
#ifndef PROXY_ADMINSVC_APACHE_APACHE_CONDITIONS_H
#define PROXY_ADMINSVC_APACHE_APACHE_CONDITIONS_H

#include <stddef.h>
#include <stdint.h>

#include <kztav/tav_alloc.h>

#include "tav_byte_buffer.h"
#include "directive_parse.h"
#include "tav_name_index.h"

enum class TavCondition : uint8_t { kIfDefine, kIfModule, kIfVersion, kIfFile };

// The section name of a kind, as in "<IfModule>".
const char* tav_condition_name(TavCondition kind);

// A line's part in the conditions.
struct TavConditionLine {
  enum Type : uint8_t { kNone, kStart, kEnd };
  Type type = kNone;
  TavCondition kind = TavCondition::kIfDefine;
  TavTextRange args;    // a start's arguments, blanks around them trimmed
  bool closed = false;  // a start: its ">" is there
};

// What `line` (`length` characters) is to the conditions; blanks before
// its first word are passed over.
TavConditionLine tav_condition_line(const char* line, size_t length);

// What a condition asks of the configuration read so far; every member
// is set. Called only for the start lines of sections being read.
struct TavConditionContext {
  // "Define NAME" has been read (with a value or without) and no
  // "UnDefine NAME" since. The command line's -D is not known here.
  bool (*isDefined)(void* context, const char* name, size_t length);
  // A module of that identifier or source file name is loaded
  // (TavModuleSet::isLoaded).
  bool (*isModuleLoaded)(void* context, const char* name, size_t length);
  // `path`, as written, names something that exists; a relative path
  // starts from the server root in force (tav_apache_file_exists).
  bool (*fileExists)(void* context, const char* path, size_t length);
  void* context;
};

enum class TavConditionValue { kFalse, kTrue, kMalformed };

// Evaluates the arguments of a start line of `kind` (variables expanded).
// kMalformed comes with *problem set to why the server refuses the line.
TavConditionValue tav_evaluate_condition(TavCondition kind, TavTextRange args,
                                         const TavConditionContext& context,
                                         const char** problem);

// True when `path` (its first `length` characters; relative: from
// `serverRoot`) names something that exists, a directory or a dangling
// link's target included, as stat() sees it.
bool tav_apache_file_exists(const char* serverRoot, const char* path,
                            size_t length);

// The sections open while the configuration is read.
class TavConditionStack {
 public:
  // More nested sections than this that hold: the start is ignored and
  // its section skipped (the server sets no limit; real configurations
  // nest a handful).
  static constexpr size_t kMaxDepth = 1024;

  // Where a section started, for the warning about one never closed.
  struct Start {
    TavCondition kind;
    unsigned file;  // the caller's file index
    long line;
  };
  // What beginFile() hands back for endFile().
  struct FileMark {
    size_t floor;
  };

  explicit TavConditionStack(TavAllocator* allocator = nullptr)
      : open_(allocator) {}

  // True while a section whose condition fails is open: every line is
  // the stack's (skip()), none is configuration.
  bool skipping() const { return skipDepth_ != 0; }

  // A line met while skipping(); `line` is what tav_condition_line says of
  // it, or a default TavConditionLine for a line that does not begin with
  // "<".
  void skip(const TavConditionLine& line);

  // A start or an end met while reading, the start's arguments expanded;
  // `file` and `lineNumber` say where it stands. 0; TAV_MSG_LINE_IGNORED
  // with problem() set (a malformed start, whose section is then skipped,
  // or an end without its start); TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t take(const TavConditionLine& line,
                              const TavConditionContext& context, unsigned file,
                              long lineNumber);
  // Why take() ignored its line; valid until the next take().
  const char* problem() const { return problem_; }

  // At the start of every file: its sections cannot end those of the file
  // that includes it.
  FileMark beginFile() {
    const FileMark mark = {floor_};
    floor_ = open_.size();
    return mark;
  }
  // At its end: ends the sections the file left open, and returns how
  // many they were, with the start of the outermost in *first (when not
  // null and there was one).
  size_t endFile(FileMark mark, Start* first);

  // How many sections are open (skipping counts the one that fails).
  size_t depth() const { return open_.size(); }

 private:
  uint32_t ignore(const char* why);

  TavRecordArray<Start> open_;  // outermost first; the failing one last
  size_t floor_ = 0;            // the sections of files further out
  unsigned skipDepth_ = 0;      // sections of its kind open in the failing one
  const char* problem_ = nullptr;
};

// Which build of the server decides the modules built in.
enum class TavApacheBuild {
  kDebian,  // Debian's apache2 (main file apache2.conf)
  kSource,  // any other: a source build, RHEL and kin
};

// The modules a configuration has loaded so far: those built into the
// server, and one for each LoadModule line read.
//
// A module is known by two names: its identifier, which LoadModule names
// ("alias_module"), and the source file it was built from ("mod_alias.c"),
// both compared with their letter case. The server knows a loaded module's
// source file from the module itself; here it is derived from the
// identifier as the server's modules are named: "X_module" is built from
// "mod_X.c", except core.c, http_core.c (http_module), the process models
// event.c, prefork.c and worker.c (mpm_*_module) and util_ldap.c
// (ldap_module). A third-party module named otherwise is found by its
// identifier only.
//
// Built in (what `apache2 -l` prints): Debian's build has core.c, mod_so.c,
// mod_watchdog.c, http_core.c, mod_log_config.c, mod_logio.c,
// mod_version.c and mod_unixd.c; any other build is taken to have core.c,
// http_core.c and mod_so.c.
class TavModuleSet {
 public:
  explicit TavModuleSet(TavApacheBuild build, TavAllocator* allocator = nullptr)
      : build_(build), loaded_(TavNameIndex::Case::kExact, allocator) {}

  // The build whose modules are built in, from now on.
  void setBuild(TavApacheBuild build) { build_ = build; }

  // A LoadModule line's arguments (after the keyword): files the module
  // its first word names. 0; TAV_MSG_LINE_IGNORED when it names none;
  // TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t load(const char* args, size_t length);

  // True when the module named (identifier or source file) is loaded.
  bool isLoaded(const char* name, size_t length) const;

 private:
  TavApacheBuild build_;
  TavNameIndex loaded_;  // identifiers
};

// The identifier of the module built from `source` ("mod_alias.c" ->
// "alias_module"), or the source of the module `identifier` names
// ("alias_module" -> "mod_alias.c"), written to `out` (room for `capacity`
// characters, no NUL added). Returns its length; 0 when the name has no
// counterpart by the rule above, or it would not fit.
size_t tav_module_identifier(const char* source, size_t length, char* out,
                             size_t capacity);
size_t tav_module_source(const char* identifier, size_t length, char* out,
                         size_t capacity);

#endif  // PROXY_ADMINSVC_APACHE_APACHE_CONDITIONS_H
