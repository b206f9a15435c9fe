/*
 * Turns an Apache configuration and the files it includes into one stream of lines, dealing with
 * sections, macros, variables and includes on the way. open() must succeed first; it reads the
 * environment file and puts the main file at level 0. The caller then calls next() until it
 * returns null, which means either the end or a failure held in status_. Files being read form a
 * stack in levels_, indexed by depth_, with macro expansions laid over it. Lines that this code
 * acts on are consumed, and the others go to the caller with their variables expanded.
 */
#include "config_source.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <kzsvc/tav_messages.h>

#include "apache_word.h"
#include "tav_byte_scan.h"
#include "directive_parse.h"
#include "tav_path_check.h"
#include "tav_report.h"

namespace {

// Ends the line (`length` bytes, a NUL after them) at its first "#"
// outside a pair of double quotes, or at a NUL within it, and returns its
// length as it then is. A quote that is never closed quotes nothing.
// *dollar tells whether a "$" stands in what is left, so that a line
// without one is never looked at for variables: all in one scan.
size_t cutComment(char* line, size_t length, bool* dollar) {
  // The largest size_t, so a line without "$" fails the test firstDollar < cut without a case of
  // its own.
  constexpr size_t kNone = ~static_cast<size_t>(0);
  size_t firstDollar = kNone;
  size_t quote = kNone;        // an open quote
  size_t hashInQuote = kNone;  // the first "#" after it
  size_t cut = tav_scan_bytes(line, length, 0, '#', '"', '$', [&](size_t i) {
    switch (line[i]) {
      case '$':
        if (firstDollar == kNone) firstDollar = i;
        return true;
      case '"':
        // Quotes pair off in turn, and each one forgets the "#" seen so far. In `"a#b" "c#d` the
        // "#" at 2 is dropped when the quote at 4 closes, and the one at 8 is kept because the
        // quote at 6 stays open.
        quote = quote == kNone ? i : kNone;
        hashInQuote = kNone;
        return true;
      default:  // "#"
        if (quote == kNone) return false;
        if (hashInQuote == kNone) hashInQuote = i;
        return true;
    }
  });
  // The scan ran to the end with a quote still open, so that quote counts for nothing and the
  // first "#" after it starts the comment: `a "b # c` is cut at 5.
  if (cut == length && quote != kNone && hashInQuote != kNone)
    cut = hashInQuote;
  line[cut] = 0;
  *dollar = firstDollar < cut;
  return cut;
}

const char* const kTooLongExpanded =
    "it is longer than 65536 bytes once its variables are expanded";
const char* const kTooLongValue = "Define of a value longer than 65536 bytes";
static_assert(kTavVarMaxExpanded == 65536, "the texts above say so");

}  // namespace

// Tells the layout from the last part of the path alone, comparing case exactly: "/x/apache2.conf"
// and "apache2.conf" give kDebian, and any other name gives kSource.
TavApacheBuild tav_apache_build(const char* mainFile) {
  const char* base = strrchr(mainFile, '/');
  base = base != nullptr ? base + 1 : mainFile;
  return strcmp(base, "apache2.conf") == 0 ? TavApacheBuild::kDebian
                                           : TavApacheBuild::kSource;
}

// kSource is a placeholder here: open() sets the build from the main file's name before any line
// is read.
TavApacheConfigSource::TavApacheConfigSource()
    : defines_(&environment_.scope()),
      defined_(TavNameIndex::Case::kExact),
      undefinedNoted_(TavNameIndex::Case::kExact),
      modules_(TavApacheBuild::kSource) {}

// The names live as long as the source because levels, origins and reports point at them, even
// after a file has been read to its end.
TavApacheConfigSource::~TavApacheConfigSource() {
  for (size_t i = 0; i < files_.size(); ++i) free(files_[i]);
}

// Copies the path into files_ and gives its index, which macros and conditions store in place of a
// pointer. The index is the size before the push, so it belongs to this name only if the push
// succeeds. Null means no memory.
const char* TavApacheConfigSource::keepName(const char* path, unsigned* index) {
  const size_t length = strlen(path);
  char* name = static_cast<char*>(malloc(length + 1));
  if (name == nullptr) return nullptr;
  memcpy(name, path, length + 1);
  *index = static_cast<unsigned>(files_.size());
  // files_ owns the copy only once the push has succeeded; until then it has to be freed here.
  if (!files_.push(name)) {
    free(name);
    return nullptr;
  }
  return name;
}

// Decides whether reading can continue after a file failed. True means the failure is the file's
// own and the file was included from `site`: it is reported there and skipped. Otherwise the
// failure goes to status_ and the result is false. The main file has no site, so its failures are
// final.
bool TavApacheConfigSource::goesOnAfter(const TavLineReader& lines,
                                        const char* path,
                                        const TavOrigin* site) {
  // Memory for a line or a name says nothing about the file.
  if (!lines.fileFailed()) return fail(lines.status());
  if (site != nullptr && lines.failureIsOwn()) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_OPEN,
               site->file, static_cast<int>(site->line), path, lines.failure());
    tav_note_unread_file(path, lines.failure());
    return true;
  }
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN, path,
             lines.failure());
  return fail(lines.status());
}

uint32_t TavApacheConfigSource::open(const TavApacheConfig& config) {
  // The root has to be set before readEnvironment(), which builds the path of its file from it.
  if (!serverRoot_.set(config.serverRoot)) return TAV_MSG_NO_MEMORY;
  build_ = tav_apache_build(config.mainFile);
  modules_.setBuild(build_);
  if (!readEnvironment()) return status_;
  Level& main = levels_[0];
  main.pending.clear();
  if (!main.pending.add(config.mainFile, strlen(config.mainFile)))
    return TAV_MSG_NO_MEMORY;
  const char* path = main.pending.next();
  struct stat st;
  opens_.reset(config.maxOpens);
  maxLines_ = config.maxLines;
  // The main file counts against the bound on opens too, as do the files that openNext() takes
  // later.
  if (!opens_.take()) {
    return tav_refuse_large_configuration(path, {}, opens_.bound,
                                          kTavOpensCounted);
  }
  if (!main.lines.open(path, &st)) {
    // With a null site this cannot return true, so status_ holds the reason.
    goesOnAfter(main.lines, path, nullptr);
    return status_;
  }
  main.name = keepName(path, &main.file);
  if (main.name == nullptr) return TAV_MSG_NO_MEMORY;
  main.lineNumber = 0;
  // Device and inode identify the file for passesOver(), whatever path leads to it.
  main.id = {st.st_dev, st.st_ino};
  main.conditions = conditions_.beginFile();
  depth_ = 0;
  return 0;
}

// Reads "envvars" under the server root into environment_. A missing file is normal, and one that
// cannot be read for a reason of its own gives a warning; both return true. False means that
// status_ is set and open() must stop.
bool TavApacheConfigSource::readEnvironment() {
  TavLCPString path;
  if (!path.set(serverRoot_) || !path.append("/envvars", 8))
    return fail(TAV_MSG_NO_MEMORY);
  TavLineReader lines;
  if (!lines.open(path.getData())) {
    // Only Debian's layout has one.
    if (lines.fileFailed() && lines.error() == ENOENT) return true;
    if (!lines.fileFailed() || !lines.failureIsOwn())
      return goesOnAfter(lines, path.getData(), nullptr);
    TavLCPString why;
    if (!why.set("not read (", 10) || !why.append(lines.failure(), -1) ||
        !why.append("): the variables it sets stay undefined", -1))
      return fail(TAV_MSG_NO_MEMORY);
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_WARNING,
               path.getData(), why.getData());
    return true;
  }
  // As Debian's apache2ctl sets it before it reads the file.
  uint32_t rc = environment_.set("APACHE_CONFDIR", 14, serverRoot_.getData(),
                                 static_cast<size_t>(serverRoot_.getLen()));
  if (rc == 0) {
    rc = tav_read_envvars(
        &lines, &environment_,
        [](void* context, long line, const char* why) {
          TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_LINE_IGNORED,
                     static_cast<const TavLineReader*>(context)->path(),
                     static_cast<int>(line), why);
        },
        &lines);
  }
  // TAV_MSG_LINE_IGNORED is no failure here: the callback has reported the lines concerned, and
  // the variables from the others stand.
  if (rc == 0 || rc == TAV_MSG_LINE_IGNORED) return true;
  if (lines.status() != 0) return goesOnAfter(lines, path.getData(), nullptr);
  return fail(rc);
}

// Each round takes one line from the innermost text, then offers it in turn to the start-up rules,
// the variable expansion and the directives handled here. Whatever consumes the line goes round
// again, and the loop condition picks up any failure recorded on the way.
char* TavApacheConfigSource::next() {
  while (status_ == 0 && depth_ >= 0) {
    char* line;
    size_t length;
    // An expansion carries the depth of its Use line. If a macro used at depth 1 includes a file,
    // depth_ becomes 2 and the file's lines come first; once depth_ is back at 1, the rest of the
    // macro follows.
    if (expansions_ != 0 && macros_.tag() == depth_) {
      line = macros_.next(&length);
      if (line == nullptr) {
        // Marks are popped in step with the expansions, so sections opened by the macro's lines
        // end with them and not with the file around them.
        endOfText(expansionMarks_[--expansions_], true);
        continue;
      }
      // Said to stand where the Use line stands.
      const TavMacros::Origin at = macros_.origin();
      originFile_ = at.usedFile;
      origin_ = {files_[at.usedFile], static_cast<unsigned>(at.usedLine)};
    } else {
      Level& level = levels_[depth_];
      line = physicalLine(level);
      if (line == nullptr) {
        if (status_ != 0) break;
        level.lines.attach(nullptr);
        endOfText(level.conditions, false);
        // The next file of the same Include takes over this level. When none is left, reading
        // returns to the including file, or ends with depth_ at -1 after the main file.
        if (!openNext(depth_)) --depth_;
        continue;
      }
      originFile_ = level.file;
      // Set before continuation lines are joined, so reports about a joined line name its first
      // physical line.
      origin_ = {level.name, level.lineNumber};
      length = level.lines.length();
      // Tested before comments are removed, so a comment ending in a backslash takes the next line
      // with it: "# a \" and "Listen 80" become one line, which is dropped below.
      if (length != 0 && line[length - 1] == '\\') {
        line = joinContinuations(level, line);
        if (line == nullptr) break;
        // joined_ counts its closing NUL, which is not part of the line.
        length = joined_.size() - 1;
      }
    }
    if (line[0] == '#') continue;
    bool dollar;
    lineLength_ = cutComment(line, length, &dollar);
    lineIndent_ = 0;
    while (tav_is_blank(line[lineIndent_])) ++lineIndent_;
    const char first = line[lineIndent_];
    // A line left empty holds nothing for anyone. Only a line that begins
    // with "<" or "u" can be one of the start-up rules' while no block is
    // taken and no section skipped.
    if (first == 0) continue;
    // True from startUpLine() means consumed. This comes before the expansion, so variables in
    // skipped sections are not reported as undefined and macro bodies are kept unexpanded.
    if ((first == '<' || (first | 0x20) == 'u' || macros_.defining() ||
         conditions_.skipping()) &&
        startUpLine(&line)) {
      continue;
    }
    // False means that the line was dropped with a report or that status_ is set; the loop
    // condition tells the two apart.
    if (dollar && !expand(&line)) continue;
    if (ownDirective(line)) continue;
    // The text lies in the buffer that last held the line (the reader's, joined_, expanded_ or the
    // macro's), so it has to be used before the next call. Its leading blanks are still there.
    return line;
  }
  return nullptr;
}

// Closes what the ending text left open: sections begun since `mark`, and a macro definition
// without its end. Both are reported against the file and line where they began, not where the
// text ends.
void TavApacheConfigSource::endOfText(TavConditionStack::FileMark mark,
                                      bool macro) {
  TavConditionStack::Start first;
  if (conditions_.endFile(mark, &first) != 0) {
    char why[160];
    snprintf(why, sizeof why,
             "the %s of line %ld is never closed; it ends with the %s",
             tav_condition_name(first.kind), first.line,
             macro ? "macro's lines (used there)" : "file");
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_WARNING,
               files_[first.file], why);
  }
  if (macros_.endOfFile() == TAV_MSG_LINE_IGNORED) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_LINE_IGNORED,
               files_[macros_.definingFile()],
               static_cast<int>(macros_.definingLine()), macros_.problem());
  }
}

char* TavApacheConfigSource::physicalLine(Level& level) {
  char* line = level.lines.next();
  if (line == nullptr) {
    // A failure part way through a file, after it was read whole once: the
    // lines before it are taken, the rest is skipped like the rest of a
    // file that cannot be read.
    if (level.lines.status() != 0) {
      // The result is not needed: a final failure is in status_, which next() checks when it gets
      // null, and any other one looks like the end of the file.
      goesOnAfter(level.lines, level.lines.path(),
                  depth_ > 0 ? &level.site : nullptr);
    }
    return nullptr;
  }
  // Lines skipped by the reader (holding a NUL byte) count too.
  const unsigned number = static_cast<unsigned>(level.lines.lineNumber());
  linesRead_ += number - level.lineNumber;
  level.lineNumber = number;
  // A total equal to maxLines_ is still accepted; the line after it ends the reading.
  if (linesRead_ > maxLines_) {
    fail(tav_refuse_large_configuration(level.name, {level.name, number},
                                        maxLines_, "lines read"));
    return nullptr;
  }
  return line;
}

// Builds one line in joined_, dropping each final backslash and putting nothing in its place:
// "Listen \" and "80" give "Listen 80". Null means that status_ is set.
char* TavApacheConfigSource::joinContinuations(Level& level, char* line) {
  size_t length = level.lines.length();
  joined_.clear();
  for (;;) {
    const bool goesOn = length != 0 && line[length - 1] == '\\';
    if (!joined_.append(line, goesOn ? length - 1 : length)) {
      status_ = TAV_MSG_NO_MEMORY;
      return nullptr;
    }
    // A continuation at the end of the file ends the line there.
    if (!goesOn || (line = physicalLine(level)) == nullptr) break;
    // The length belongs to the line just read and has to be fetched again before the backslash
    // test.
    length = level.lines.length();
  }
  if (status_ != 0 || !joined_.append("", 1)) {
    status_ = TAV_MSG_NO_MEMORY;
    return nullptr;
  }
  return joined_.data();
}

// Handles conditional sections and macros, and returns false for a line that is neither. The order
// of the tests matters: a macro body is stored even where it looks like a section, and a skipped
// section's lines are not acted on.
bool TavApacheConfigSource::startUpLine(char** line) {
  const char* text = *line + lineIndent_;
  const size_t length = lineLength_ - lineIndent_;
  uint32_t rc = 0;
  if (macros_.defining()) {
    // A block's lines are the macro's, as written.
    bool ended = false;
    rc = macros_.add(*line, lineLength_, &ended);
  } else if (conditions_.skipping()) {
    // Lines that begin with "<" are still parsed while skipping, so that conditions_ can see
    // nested starts and ends; the others are passed as an empty condition line.
    conditions_.skip(*text == '<' ? tav_condition_line(text, length)
                                  : TavConditionLine());
    return true;
  } else if (*text == '<') {
    // "<If..." and "</If...", "<Macro" and "</Macro" only.
    const char kind = text[text[1] == '/' ? 2 : 1] | 0x20;
    // A cheap test on the first letter of the name: "</IfModule>" gives "i" from its third
    // character, while "<Directory" gives "d" and is left to the caller.
    if (kind != 'i' && kind != 'm') return false;
    const TavConditionLine start = tav_condition_line(text, length);
    if (start.type != TavConditionLine::kNone) {
      rc = condition(line, start);
    } else {
      const TavMacroLine m = tav_macro_line(text, length);
      if (m.type == TavMacroLine::kNone) return false;
      if (m.type == TavMacroLine::kDefine) {
        rc = macros_.define(m, originFile_, origin_.line);
      } else {
        // Inside a definition the first branch takes the line, so reaching this point means that
        // no block is open.
        ignoreLine("</Macro> without a matching <Macro>");
      }
    }
  } else if ((*text | 0x20) == 'u') {
    const TavMacroLine m = tav_macro_line(text, length);
    if (m.type != TavMacroLine::kUse && m.type != TavMacroLine::kUndefine)
      return false;
    rc = macroLine(line, m.type);
  } else {
    return false;
  }
  // Here the text is that of macros_: condition() reports its own ignored lines and returns 0 for
  // them.
  if (rc == TAV_MSG_LINE_IGNORED) {
    ignoreLine(macros_.problem());
  } else if (rc != 0) {
    fail(rc);
  }
  if (status_ == 0 && *macros_.warnings() != 0) {
    char where[32];
    snprintf(where, sizeof where, "line %u: ", origin_.line);
    TavLCPString why;
    if (!why.set(where) || !why.append(macros_.warnings(), -1)) {
      fail(TAV_MSG_NO_MEMORY);
    } else {
      TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_WARNING,
                 origin_.file, why.getData());
    }
  }
  return true;
}

// Passes a section's start or end to conditions_, along with the callbacks that answer its
// questions about names, modules and files.
uint32_t TavApacheConfigSource::condition(char** line,
                                          const TavConditionLine& start) {
  TavConditionLine taken = start;
  if (start.type == TavConditionLine::kStart &&
      memchr(*line, '$', lineLength_) != nullptr) {
    // Variables count in the start line, as the server reads it.
    if (!expand(line)) return status_;
    const char* text = *line;
    while (tav_is_blank(*text)) ++text;
    // The line is parsed again because its arguments may have changed. expand() has updated
    // lineLength_, and the blanks before the text are taken off it.
    taken = tav_condition_line(text, lineLength_ - (text - *line));
  }
  const TavConditionContext context = {isDefined, isModuleLoaded, fileExists,
                                       this};
  const uint32_t rc =
      conditions_.take(taken, context, originFile_, origin_.line);
  if (rc == TAV_MSG_LINE_IGNORED) {
    ignoreLine(conditions_.problem());
    return 0;
  }
  return rc;
}

// Carries out Use or UndefMacro. `type` comes from the line before expansion, while the arguments
// are taken from the expanded text.
uint32_t TavApacheConfigSource::macroLine(char** line,
                                          TavMacroLine::Type type) {
  if (memchr(*line, '$', lineLength_) != nullptr && !expand(line))
    return status_;
  const TavMacroLine m = tav_macro_line(*line, lineLength_);
  // This depends on what has been loaded so far, so the LoadModule line has to come before the
  // first Use.
  if (!modules_.isLoaded("macro_module", 12)) {
    ignoreLine(type == TavMacroLine::kUse
                   ? "Use needs mod_macro, which is not loaded (LoadModule "
                     "macro_module)"
                   : "UndefMacro needs mod_macro, which is not loaded "
                     "(LoadModule macro_module)");
    return 0;
  }
  if (type == TavMacroLine::kUndefine) return macros_.undefine(m.args);
  // Refused inside kMaxDepth expansions, so a mark always has its place.
  const uint32_t rc = macros_.use(m.args, originFile_, origin_.line, depth_);
  // A mark is pushed only for an expansion that has begun; next() pops one per finished expansion,
  // so the two must stay paired.
  if (rc == 0) expansionMarks_[expansions_++] = conditions_.beginFile();
  return rc;
}

// Writes the expanded line to expanded_, points *line at it and recomputes the length and indent
// that later steps rely on. An undefined variable is noted but does not stop the line. False means
// that the line must not be used.
bool TavApacheConfigSource::expand(char** line) {
  TavVarFinding finding;
  const uint32_t rc = defines_.expand(TavVarSyntax::kApache, *line, lineLength_,
                                      &expanded_, &finding);
  if (rc != 0) return fail(rc);
  switch (finding.problem) {
    case TavVarProblem::kNone: break;
    // *line still points at the unexpanded text here, which is where the references can be found.
    case TavVarProblem::kUndefined: noteUndefined(*line, lineLength_); break;
    default:
      // Only its length can stop an expansion of Apache's variables.
      ignoreLine(kTooLongExpanded);
      return false;
  }
  *line = expanded_.getData();
  lineLength_ = static_cast<size_t>(expanded_.getLen());
  lineIndent_ = 0;
  while (tav_is_blank((*line)[lineIndent_])) ++lineIndent_;
  // noteUndefined() returns nothing, so running out of memory there shows up only in status_.
  return status_ == 0;
}

// Reports an undefined name once for the whole configuration: with A undefined, "${A}/${B}/${A}"
// names A once, and later lines do not name it again.
void TavApacheConfigSource::noteUndefined(const char* line, size_t length) {
  // Every reference of the line, as the expansion reads them.
  const char* end = line + length;
  for (const char* p = line; (p = static_cast<const char*>(memchr(
                                  p, '$', static_cast<size_t>(end - p))));
       ++p) {
    if (p + 1 == end || p[1] != '{') continue;
    const char* close = static_cast<const char*>(
        memchr(p + 2, '}', static_cast<size_t>(end - p - 2)));
    // Without a "}" from here on, no later "${" on this line can be complete either.
    if (close == nullptr) return;
    const char* name = p + 2;
    const size_t nameLength = static_cast<size_t>(close - name);
    size_t valueLength = 0;
    if (defines_.find(name, nameLength, &valueLength) == nullptr &&
        undefinedNoted_.find(name, nameLength) == TavNameIndex::kNone) {
      if (undefinedNoted_.set(name, nameLength, 1) != 0) {
        fail(TAV_MSG_NO_MEMORY);
        return;
      }
      TavLCPString shown;
      if (!shown.set(name, static_cast<int>(nameLength))) {
        fail(TAV_MSG_NO_MEMORY);
        return;
      }
      TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_VARIABLE_UNDEFINED,
                 origin_.file, static_cast<int>(origin_.line), shown.getData());
    }
    // The search resumes after the closing brace, so a "$" inside a name does not start another
    // reference.
    p = close;
  }
}

void TavApacheConfigSource::ignoreLine(const char* why) {
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_LINE_IGNORED,
             origin_.file, static_cast<int>(origin_.line), why);
}

// Looks in defined_ and not in defines_, so a name defined without a value counts as well. The
// function is static and takes `self` because conditions_ calls it through a plain pointer.
bool TavApacheConfigSource::isDefined(void* self, const char* name,
                                      size_t length) {
  return static_cast<TavApacheConfigSource*>(self)->defined_.find(
             name, length) != TavNameIndex::kNone;
}

bool TavApacheConfigSource::isModuleLoaded(void* self, const char* name,
                                           size_t length) {
  return static_cast<TavApacheConfigSource*>(self)->modules_.isLoaded(name,
                                                                      length);
}

// Uses the server root as it stands at this line, so a later ServerRoot does not change the
// answer.
bool TavApacheConfigSource::fileExists(void* self, const char* path,
                                       size_t length) {
  return tav_apache_file_exists(
      static_cast<TavApacheConfigSource*>(self)->serverRoot_.getData(), path,
      length);
}

// Returns true when the directive is one handled here, even if its line was ignored or memory ran
// out; next() then drops the line and checks status_.
bool TavApacheConfigSource::ownDirective(char* line) {
  const char* word = line + lineIndent_;
  enum Directive {
    kInclude,
    kIncludeOptional,
    kServerRoot,
    kDefine,
    kUnDefine,
    kLoadModule
  };
  struct Name {
    const char* text;  // lower case
    size_t length;
    Directive which;
  };
  static const Name kIncludeWord = {"include", 7, kInclude};
  static const Name kIncludeOptionalWord = {"includeoptional", 15,
                                            kIncludeOptional};
  static const Name kServerRootWord = {"serverroot", 10, kServerRoot};
  static const Name kDefineWord = {"define", 6, kDefine};
  static const Name kUnDefineWord = {"undefine", 8, kUnDefine};
  static const Name kLoadModuleWord = {"loadmodule", 10, kLoadModule};
  // Most lines begin with none of the directives' first letters; the
  // others are compared with the one or two names that begin so.
  const Name* names[2] = {nullptr, nullptr};
  // Setting bit 0x20 turns an ASCII capital into its small letter, so "Include" and "include"
  // reach the same case.
  switch (*word | 0x20) {
    case 'i':
      names[0] = &kIncludeOptionalWord;
      names[1] = &kIncludeWord;
      break;
    case 's': names[0] = &kServerRootWord; break;
    case 'd': names[0] = &kDefineWord; break;
    case 'u': names[0] = &kUnDefineWord; break;
    case 'l': names[0] = &kLoadModuleWord; break;
    default: return false;
  }
  const char* args = nullptr;
  Directive which = kInclude;
  for (const Name* name : names) {
    // Comparing first stops at a shorter word's end, and then the word
    // must end where the name does.
    if (name != nullptr && tav_word_is(word, name->length, name->text) &&
        (word[name->length] == 0 || tav_is_blank(word[name->length]))) {
      args = word + name->length;
      which = name->which;
      break;
    }
  }
  if (args == nullptr) return false;

  // What follows the name: for "  Define A b", 12 bytes long, the arguments start at 8 and 4 bytes
  // remain.
  size_t remaining = lineLength_ - static_cast<size_t>(args - line);
  if (which == kLoadModule) {
    // A module named by no word is none the server would load either.
    if (modules_.load(args, remaining) == TAV_MSG_NO_MEMORY)
      fail(TAV_MSG_NO_MEMORY);
    return true;
  }
  TavApacheWord argument;
  TavTextRange first, second;
  // A directive without an argument is dropped without a report.
  if (!tav_apache_next_word(&args, &remaining, &argument)) return true;
  // fail() returns false, so negating it marks the line as consumed while status_ stops the
  // reading.
  if (!tav_apache_word_text(argument, &firstWord_, &first))
    return !fail(TAV_MSG_NO_MEMORY);
  switch (which) {
    case kInclude:
    case kIncludeOptional: {
      TavLCPString pattern;
      // first is a range with a length, while include() needs a string that ends in a NUL.
      if (!pattern.set(first.text, static_cast<int>(first.length)))
        return !fail(TAV_MSG_NO_MEMORY);
      include(pattern.getData(), which == kIncludeOptional);
      break;
    }
    case kServerRoot:
      if (first.length != 0) {
        setServerRoot(first.text, first.length);
      } else {
        TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_LINE_IGNORED,
                   origin_.file, static_cast<int>(origin_.line),
                   "an empty ServerRoot names no directory");
      }
      break;
    case kDefine: {
      // Without a value the name is one for <IfDefine> (a value given
      // before stays).
      const bool hasValue = tav_apache_next_word(&args, &remaining, &argument);
      // The second word gets a buffer of its own because `first` may still point into firstWord_.
      if (hasValue && !tav_apache_word_text(argument, &secondWord_, &second))
        return !fail(TAV_MSG_NO_MEMORY);
      define(first.text, first.length, second.text, second.length, hasValue);
      break;
    }
    case kUnDefine: undefine(first.text, first.length); break;
    case kLoadModule: break;
  }
  return true;
}

// Expands the pattern into the list of the level below and opens the first usable file there. No
// line is read here: the raised depth_ makes next() continue in that file and come back
// afterwards.
void TavApacheConfigSource::include(const char* pattern, bool optional) {
  const TavOrigin site = origin_;
  // An empty pattern stays empty: it names nothing, not the server root.
  TavLCPString path;
  if (*pattern != 0 &&
      tav_clean_path(serverRoot_.getData(), pattern, &path) != 0) {
    fail(TAV_MSG_NO_MEMORY);
    return;
  }
  // Checked before levels_[depth_ + 1] is touched. The deepest level used is kTavMaxIncludeDepth,
  // and an Include found there is reported and passed over.
  if (depth_ >= kTavMaxIncludeDepth) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_DEPTH,
               site.file, static_cast<int>(site.line), path.getData(),
               kTavMaxIncludeDepth);
    return;
  }
  Level& level = levels_[depth_ + 1];
  level.pending.clear();
  const uint32_t rc =
      tav_expand_include(path.getData(), site, &opens_, &level.pending);
  if (rc != 0) {
    fail(rc);
    return;
  }
  if (level.pending.count() == 0) {
    if (!optional) {
      TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_MISSING,
                 site.file, static_cast<int>(site.line), pattern);
    }
    return;
  }
  // openNext() reports its problems at this site, so it has to be set first.
  level.site = site;
  ++depth_;
  // If no file of the list could be opened, the including file goes on at its own depth.
  if (!openNext(depth_)) --depth_;
}

// Compares the file with those still being read above `depth`. The level itself is left out, so
// the same file may be included twice in a row, but not from within itself.
bool TavApacheConfigSource::passesOver(const Level& level, int depth,
                                       TavFileId file, const char* path) {
  for (int i = 0; i < depth; ++i) {
    if (levels_[i].id == file) {
      TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_LOOP,
                 level.site.file, static_cast<int>(level.site.line), path);
      return true;
    }
  }
  return false;
}

// Moves the level on to the next file of its list that can be read. False means that the list is
// used up or that status_ is set; callers step back a level in both cases.
bool TavApacheConfigSource::openNext(int depth) {
  Level& level = levels_[depth];
  TavFileId seen;
  while (const char* path = level.pending.next(&seen)) {
    if (!opens_.take()) {
      return fail(tav_refuse_large_configuration(path, level.site, opens_.bound,
                                                 kTavOpensCounted));
    }
    // The expansion has looked at the file already: most files that would
    // include themselves are passed over without being opened.
    if (seen.known() && passesOver(level, depth, seen, path)) continue;
    struct stat st;
    if (!level.lines.open(path, &st)) {
      if (!goesOnAfter(level.lines, path, &level.site)) return false;
      continue;
    }
    const TavFileId file = {st.st_dev, st.st_ino};
    // The identity of the opened file is what counts. If it equals the one seen during expansion,
    // it has been checked already; if it differs or was not known, it is checked now.
    if (!(file == seen) && passesOver(level, depth, file, path)) {
      level.lines.attach(nullptr);
      continue;
    }
    // None of its lines is taken unless all of them can be.
    if (!level.lines.readThrough()) {
      const bool goesOn = goesOnAfter(level.lines, path, &level.site);
      level.lines.attach(nullptr);
      if (!goesOn) return false;
      continue;
    }
    level.name = keepName(path, &level.file);
    if (level.name == nullptr) {
      level.lines.attach(nullptr);
      return fail(TAV_MSG_NO_MEMORY);
    }
    level.lineNumber = 0;
    level.id = file;
    // Sections opened from here on belong to this file, and endOfText() closes them against this
    // mark.
    level.conditions = conditions_.beginFile();
    return true;
  }
  return false;
}

// Takes effect from this line on: an Include before it was resolved against the former root.
bool TavApacheConfigSource::setServerRoot(const char* path, size_t length) {
  TavLCPString root;
  if (!resolve(path, length, &root) || !serverRoot_.set(root))
    return fail(TAV_MSG_NO_MEMORY);
  return true;
}

bool TavApacheConfigSource::define(const char* name, size_t nameLength,
                                   const char* value, size_t valueLength,
                                   bool hasValue) {
  // A value of exactly 65536 bytes is accepted. One byte more and the whole line is ignored, so
  // the name does not become defined either.
  if (hasValue && valueLength > kTavVarMaxExpanded) {
    ignoreLine(kTooLongValue);
    return true;
  }
  if (defined_.set(name, nameLength, 1) != 0 ||
      (hasValue && defines_.define(name, nameLength, value, valueLength) != 0))
    return fail(TAV_MSG_NO_MEMORY);
  return true;
}

void TavApacheConfigSource::undefine(const char* name, size_t nameLength) {
  // kNone is what find() gives for an unknown name, so storing it makes <IfDefine> see the name as
  // undefined.
  if (defined_.set(name, nameLength, TavNameIndex::kNone) != 0) {
    fail(TAV_MSG_NO_MEMORY);
    return;
  }
  defines_.undefine(name, nameLength);
}

// An empty path stays empty and does not become the server root, an absolute one is copied as
// written, and a relative one is resolved against serverRoot. `relative` supplies the closing NUL
// that `path`, given with a length, may lack.
bool tav_apache_resolve(const char* serverRoot, const char* path, size_t length,
                        TavLCPString* out) {
  out->reset();
  if (length == 0) return true;
  if (path[0] == '/') return out->set(path, static_cast<int>(length));
  TavLCPString relative;
  return relative.set(path, static_cast<int>(length)) &&
         tav_clean_path(serverRoot, relative.getData(), out) == 0;
}
