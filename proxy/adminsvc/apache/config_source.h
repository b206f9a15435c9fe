// The lines of an Apache configuration as the server reads them at start-up:
// the main file, with the files each Include names read in place of the
// Include line, the lines of its conditional sections that hold, macros
// expanded where they are used, variables expanded, continuation lines
// joined, comments gone.
//
// Both passes of the configuration reader take their lines from here, so
// the rules below hold for every directive they look at:
//
//   - A line that ends with a backslash goes on with the next line (the
//     backslash and the line ending drop out), as Apache reads it.
//   - A line whose first character is "#" is skipped; any other line ends
//     at its first "#" that does not lie between a pair of double quotes.
//   - "${NAME}" stands for the value "Define NAME value" gave it, in every
//     later line, in whatever file ("UnDefine NAME" ends that); else for
//     its value in the environment the server starts with: the plain
//     assignments of <install-dir>/envvars, Debian's (apache_envvars.h),
//     when that file is there. A name neither gives a value stays as
//     written, with one warning per name (TAV_MSG_VARIABLE_UNDEFINED: the
//     file and line of its first use). A line that would be longer than
//     kTavVarMaxExpanded once expanded is ignored with a warning
//     (TAV_MSG_LINE_IGNORED), and so is a Define of a longer value: values
//     that double themselves cannot grow without bound.
//   - Conditional sections (apache_conditions.h): <IfDefine> by the names
//     Define has given so far (with a value or without), <IfModule> by the
//     modules built into the server (Debian's build when the main file is
//     apache2.conf) and those LoadModule lines have loaded so far,
//     <IfVersion> against 2.4, <IfFile> by what exists (relative paths
//     from the server root in force). Nothing inside a section that does
//     not hold is read: no Define, no Include, no line at all. A start
//     line the server would refuse is ignored with a warning and its
//     section skipped; a section never closed ends with the file (or the
//     macro) that opened it, with a warning (TAV_MSG_CONFIG_WARNING).
//   - Macros (apache_macro.h): a <Macro> block is a template, never read as
//     configuration; "Use NAME args" reads its lines in the Use line's
//     place, when macro_module is loaded (else the Use is ignored with a
//     warning). Their lines go through every rule here, and are said to
//     stand at the Use line.
//   - "ServerRoot dir" changes the directory that relative paths start
//     from (at first the one given to open()); a relative ServerRoot starts
//     from the one in force. An empty one ("") names no directory (Apache
//     refuses it): it is ignored with a warning naming its file and line
//     (TAV_MSG_LINE_IGNORED), so that no path is ever taken from the
//     working directory.
//   - "Include pattern" and "IncludeOptional pattern" read the files the
//     pattern names (include_paths.h), relative to the server root in
//     force, the pattern folded as Apache folds it, absolute or not (no
//     "." or ".." part, no doubled or final "/": "a.conf/" is the file
//     a.conf). An Include that names no file, a file that cannot be read
//     whole for a reason of its own (tav_line_reader.h: it is read to its
//     end before any of its lines is taken, so none is), a file that would
//     include itself (is on the chain of Includes that leads to it) and an
//     Include nested more than kTavMaxIncludeDepth files deep each leave
//     one warning naming the file and line of the Include, and the reading
//     goes on after it; IncludeOptional is silent when it names nothing. A
//     file included again from elsewhere is read again, as Apache reads it.
//   - The main file that cannot be read, and any file or include directory
//     that cannot be opened or read for want of descriptors or memory, end
//     the reading with a record naming the file (TAV_MSG_CONFIG_OPEN) and a
//     failure (status()).
//   - One reading opens at most kTavMaxConfigOpens files and directories
//     and reads at most kTavMaxConfigLines lines (unless TavApacheConfig
//     says otherwise): a configuration past
//     either (files that include each other fan out factorially) ends the
//     reading the same way, the record saying which bound and where
//     (tav_refuse_large_configuration).
//
// The source keeps the lines of its own directives to itself: Include,
// IncludeOptional, ServerRoot, Define, UnDefine and LoadModule, known by
// the first word of a line in any letter case, the conditions' start and
// end lines and the macros'. Every other line is handed out, whatever it
// holds. At most one file per level of Include is open at a time. A line
// that starts none of the rules costs a look at its first character and,
// when it holds a "$", a look for variables.
#ifndef PROXY_ADMINSVC_APACHE_CONFIG_SOURCE_H
#define PROXY_ADMINSVC_APACHE_CONFIG_SOURCE_H

#include <stdint.h>
#include <sys/types.h>

#include <kztav/tav_alloc.h>
#include <quorvel/tav_string.h>

#include "apache_conditions.h"
#include "apache_envvars.h"
#include "apache_macro.h"
#include "include_paths.h"
#include "tav_byte_buffer.h"
#include "tav_line_reader.h"
#include "tav_name_index.h"
#include "tav_text.h"
#include "tav_variables.h"

// How many lines one reading of a configuration reads at most, over all
// its files (a real one has thousands; a hundred thousand virtual hosts
// are about a million).
constexpr size_t kTavMaxConfigLines = 10000000;

// Where a configuration starts.
struct TavApacheConfig {
  const char* mainFile;    // read first
  const char* serverRoot;  // where relative paths start until a ServerRoot
  // What one reading takes at most; tests make them small.
  size_t maxOpens = kTavMaxConfigOpens;
  size_t maxLines = kTavMaxConfigLines;
};

// The build of the server a main file belongs to: Debian's when its name
// is apache2.conf, else a source build's.
TavApacheBuild tav_apache_build(const char* mainFile);

// `out` set to `path` (its first `length` characters) as written when it
// is absolute, else taken from `serverRoot` in clean form, as Apache folds
// it (tav_clean_path). An empty path stays empty. False when `out` cannot
// hold it.
[[nodiscard]] bool tav_apache_resolve(const char* serverRoot, const char* path,
                                      size_t length, TavLCPString* out);

class TavApacheConfigSource {
 public:
  TavApacheConfigSource();
  TavApacheConfigSource(const TavApacheConfigSource&) = delete;
  TavApacheConfigSource& operator=(const TavApacheConfigSource&) = delete;
  ~TavApacheConfigSource();

  // Reads the environment (envvars), then starts at the main file. 0; when
  // a file cannot be opened, the run's result for that
  // (tav_file_failure_result) after reporting TAV_MSG_CONFIG_OPEN;
  // TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t open(const TavApacheConfig& config);

  // The next line, in a writable buffer valid until the next call; null at
  // the end of the configuration, or after a failure (status()).
  char* next();
  // The length of the line last handed out (it holds no NUL), and how
  // many blanks and tabs begin it.
  size_t length() const { return lineLength_; }
  size_t indent() const { return lineIndent_; }

  // 0 at the end of the configuration; TAV_MSG_NO_MEMORY when a line, a
  // path or a variable could not be held; after a file that could not be
  // read (reported), the run's result for it.
  [[nodiscard]] uint32_t status() const { return status_; }

  // Where the line last handed out starts: its file and line number,
  // counted from 1. The name stays valid while the source lives.
  TavOrigin origin() const { return origin_; }

  // The files read so far, in the order they were opened (the main file
  // first; a file read twice counts twice). The names stay valid while the
  // source lives.
  unsigned fileCount() const { return static_cast<unsigned>(files_.size()); }
  const char* fileName(unsigned index) const { return files_[index]; }

  // The directory relative paths start from now: the last ServerRoot read,
  // or the one given to open().
  const char* serverRoot() const { return serverRoot_.getData(); }

  // The build of the server the main file belongs to (tav_apache_build).
  TavApacheBuild build() const { return build_; }

  // tav_apache_resolve from the server root in force now.
  [[nodiscard]] bool resolve(const char* path, size_t length,
                             TavLCPString* out) const {
    return tav_apache_resolve(serverRoot_.getData(), path, length, out);
  }

 private:
  // A file being read, at one level of Include, and what its Include still
  // has to read after it.
  struct Level {
    TavLineReader lines;
    const char* name = nullptr;  // as fileName() has it
    unsigned file = 0;           // its index among fileName()
    unsigned lineNumber = 0;
    TavFileId id;
    TavIncludeList pending;
    TavOrigin site;  // the Include that opened this level
    TavConditionStack::FileMark conditions = {};
  };

  // Keeps `path` among the files read: its name as fileName() has it, and
  // its index in *index; null for want of memory.
  const char* keepName(const char* path, unsigned* index);
  // Reports that the file `path` could not be opened or read, as `lines`
  // failed, and says whether the reading goes on: an included file that
  // failed for a reason of its own is skipped (`site`: its Include); any
  // other failure ends the reading (memory for a line without a record).
  bool goesOnAfter(const TavLineReader& lines, const char* path,
                   const TavOrigin* site);
  bool readEnvironment();
  char* physicalLine(Level& level);
  char* joinContinuations(Level& level, char* line);
  // A file, or a macro's expansion, has ended: the sections it left open
  // end with it, and so does a macro definition.
  void endOfText(TavConditionStack::FileMark mark, bool macro);
  // True when the line was the conditions' or the macros' (taken, or
  // skipped while a section does not hold or a block is defined).
  bool startUpLine(char** line);
  uint32_t condition(char** line, const TavConditionLine& start);
  uint32_t macroLine(char** line, TavMacroLine::Type type);
  // Expands the line's variables in place of *line. False when the line
  // is ignored (too long once expanded), or for want of memory (status()).
  bool expand(char** line);
  void noteUndefined(const char* line, size_t length);
  // True when the line was one of the source's own directives.
  bool ownDirective(char* line);
  void include(const char* pattern, bool optional);
  bool openNext(int depth);
  // True when `file` is read at a level above `depth` (it would include
  // itself): then reported as the Include of `level` naming `path`.
  bool passesOver(const Level& level, int depth, TavFileId file,
                  const char* path);
  bool setServerRoot(const char* path, size_t length);
  bool define(const char* name, size_t nameLength, const char* value,
              size_t valueLength, bool hasValue);
  void undefine(const char* name, size_t nameLength);
  void ignoreLine(const char* why);
  bool fail(uint32_t code) {
    status_ = code;
    return false;
  }

  static bool isDefined(void* self, const char* name, size_t length);
  static bool isModuleLoaded(void* self, const char* name, size_t length);
  static bool fileExists(void* self, const char* path, size_t length);

  Level levels_[kTavMaxIncludeDepth + 1];
  TavOpenBudget opens_;
  size_t linesRead_ = 0;
  size_t maxLines_ = kTavMaxConfigLines;
  int depth_ = -1;  // index of the level being read
  uint32_t status_ = 0;
  TavOrigin origin_;
  unsigned originFile_ = 0;  // the index of origin_.file
  size_t lineLength_ = 0;
  size_t lineIndent_ = 0;

  TavApacheBuild build_ = TavApacheBuild::kSource;
  TavLCPString serverRoot_;
  // Each name in a block of its own, so that an origin may keep it.
  TavRecordArray<char*> files_;

  // Lines made here rather than in a reader's buffer.
  TavByteBuffer joined_;
  TavLCPString expanded_;
  // The values of a directive's words, where escapes drop out.
  TavByteBuffer firstWord_;
  TavByteBuffer secondWord_;

  // The environment, and the Define lines' variables, which fall back on
  // it; every name Define gave, with a value or not (for <IfDefine>); the
  // names reported undefined.
  TavEnvironment environment_;
  TavVariableScope defines_;
  TavNameIndex defined_;
  TavNameIndex undefinedNoted_;

  TavConditionStack conditions_;
  TavModuleSet modules_;
  TavMacros macros_;
  // The conditions' mark of each open expansion, innermost last.
  TavConditionStack::FileMark expansionMarks_[TavMacros::kMaxDepth];
  int expansions_ = 0;
};

#endif  // PROXY_ADMINSVC_APACHE_CONFIG_SOURCE_H
