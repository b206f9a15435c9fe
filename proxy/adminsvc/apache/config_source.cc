#include "config_source.h"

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
size_t cutComment(char* line, size_t length) {
  size_t i = 0;
  for (;;) {
    i = tav_find_first_of(line, length, i, '#', '"', 0);
    if (i < length && line[i] == '"') {
      const size_t closing = tav_find_first_of(line, length, i + 1, '"', 0, 0);
      if (closing < length && line[closing] == '"') {
        i = closing + 1;
        continue;
      }
      i = tav_find_first_of(line, length, i + 1, '#', 0, 0);
    }
    line[i] = 0;
    return i;
  }
}

}  // namespace

TavApacheConfigSource::~TavApacheConfigSource() {
  for (size_t i = 0; i < files_.size(); ++i) free(files_[i]);
}

const char* TavApacheConfigSource::keepName(const char* path) {
  const size_t length = strlen(path);
  char* name = static_cast<char*>(malloc(length + 1));
  if (name == nullptr) return nullptr;
  memcpy(name, path, length + 1);
  if (!files_.push(name)) {
    free(name);
    return nullptr;
  }
  return name;
}

bool TavApacheConfigSource::goesOnAfter(const TavLineReader& lines,
                                        const char* path,
                                        const TavOrigin* site) {
  // Memory for a line or a name says nothing about the file.
  if (!lines.fileFailed()) return fail(lines.status());
  if (site != nullptr && lines.failureIsOwn()) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_OPEN,
               site->file, static_cast<int>(site->line), path, lines.failure());
    return true;
  }
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN, path,
             lines.failure());
  return fail(lines.status());
}

uint32_t TavApacheConfigSource::open(const TavApacheConfig& config) {
  if (!serverRoot_.set(config.serverRoot)) return TAV_MSG_NO_MEMORY;
  Level& main = levels_[0];
  main.pending.clear();
  if (!main.pending.add(config.mainFile, strlen(config.mainFile)))
    return TAV_MSG_NO_MEMORY;
  const char* path = main.pending.next();
  struct stat st;
  if (!main.lines.open(path, &st)) {
    goesOnAfter(main.lines, path, nullptr);
    return status_;
  }
  main.name = keepName(path);
  if (main.name == nullptr) return TAV_MSG_NO_MEMORY;
  main.lineNumber = 0;
  main.device = st.st_dev;
  main.inode = st.st_ino;
  depth_ = 0;
  return 0;
}

char* TavApacheConfigSource::next() {
  while (status_ == 0 && depth_ >= 0) {
    Level& level = levels_[depth_];
    char* line = physicalLine(level);
    if (line == nullptr) {
      if (status_ != 0) break;
      level.lines.attach(nullptr);
      if (!openNext(depth_)) --depth_;
      continue;
    }
    origin_ = {level.name, level.lineNumber};
    size_t length = level.lines.length();
    if (length != 0 && line[length - 1] == '\\') {
      line = joinContinuations(level, line);
      if (line == nullptr) break;
      length = joined_.size() - 1;
    }
    if (line[0] == '#') continue;
    lineLength_ = cutComment(line, length);
    if (liveVariables_ != 0 && !expand(&line)) break;
    // A line left empty holds nothing for anyone.
    if (*line == 0 || ownDirective(line)) continue;
    return line;
  }
  return nullptr;
}

char* TavApacheConfigSource::physicalLine(Level& level) {
  char* line = level.lines.next();
  if (line == nullptr) {
    // A failure part way through a file, after it was read whole once: the
    // lines before it are taken, the rest is skipped like the rest of a
    // file that cannot be read.
    if (level.lines.status() != 0) {
      goesOnAfter(level.lines, level.lines.path(),
                  depth_ > 0 ? &level.site : nullptr);
    }
    return nullptr;
  }
  // Lines skipped by the reader (holding a NUL byte) count too.
  level.lineNumber = static_cast<unsigned>(level.lines.lineNumber());
  return line;
}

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
    length = level.lines.length();
  }
  if (status_ != 0 || !joined_.append("", 1)) {
    status_ = TAV_MSG_NO_MEMORY;
    return nullptr;
  }
  return joined_.data();
}

bool TavApacheConfigSource::expand(char** line) {
  const char* p = *line;
  const char* mark = strstr(p, "${");
  if (mark == nullptr) return true;
  expanded_.clear();
  for (; mark != nullptr; mark = strstr(p, "${")) {
    const char* close = strchr(mark + 2, '}');
    if (close == nullptr) break;
    const char* name = mark + 2;
    const size_t nameLength = static_cast<size_t>(close - name);
    const Variable* found = nullptr;
    for (size_t i = variables_.size(); i-- > 0;) {
      const Variable& v = variables_[i];
      if (v.live && v.nameLength == nameLength &&
          memcmp(variableText_.data() + v.name, name, nameLength) == 0) {
        found = &v;
        break;
      }
    }
    const bool ok =
        expanded_.append(p, static_cast<size_t>(mark - p)) &&
        (found != nullptr
             ? expanded_.append(variableText_.data() + found->value,
                                found->valueLength)
             : expanded_.append(mark, static_cast<size_t>(close + 1 - mark)));
    if (!ok) return fail(TAV_MSG_NO_MEMORY);
    p = close + 1;
  }
  if (!expanded_.append(p, strlen(p) + 1)) return fail(TAV_MSG_NO_MEMORY);
  *line = expanded_.data();
  lineLength_ = expanded_.size() - 1;
  return true;
}

bool TavApacheConfigSource::ownDirective(char* line) {
  const char* word = line;
  while (tav_is_blank(*word)) ++word;
  lineIndent_ = static_cast<size_t>(word - line);
  enum Directive {
    kInclude,
    kIncludeOptional,
    kServerRoot,
    kDefine,
    kUnDefine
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
  // Most lines begin with none of the directives' first letters; the
  // others are compared with the one or two names that begin so.
  const Name* names[2] = {nullptr, nullptr};
  switch (*word | 0x20) {
    case 'i':
      names[0] = &kIncludeOptionalWord;
      names[1] = &kIncludeWord;
      break;
    case 's': names[0] = &kServerRootWord; break;
    case 'd': names[0] = &kDefineWord; break;
    case 'u': names[0] = &kUnDefineWord; break;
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

  size_t remaining = lineLength_ - static_cast<size_t>(args - line);
  TavApacheWord argument;
  TavTextRange first, second;
  if (!tav_apache_next_word(&args, &remaining, &argument)) return true;
  if (!tav_apache_word_text(argument, &firstWord_, &first))
    return !fail(TAV_MSG_NO_MEMORY);
  switch (which) {
    case kInclude:
    case kIncludeOptional: {
      TavLCPString pattern;
      if (!pattern.set(first.text, static_cast<int>(first.length)))
        return !fail(TAV_MSG_NO_MEMORY);
      include(pattern.getData(), which == kIncludeOptional);
      break;
    }
    case kServerRoot: setServerRoot(first.text, first.length); break;
    case kDefine:
      // Without a value the name is one for <IfDefine>: no variable.
      if (tav_apache_next_word(&args, &remaining, &argument)) {
        if (!tav_apache_word_text(argument, &secondWord_, &second))
          return !fail(TAV_MSG_NO_MEMORY);
        define(first.text, first.length, second.text, second.length);
      }
      break;
    case kUnDefine: undefine(first.text, first.length); break;
  }
  return true;
}

void TavApacheConfigSource::include(const char* pattern, bool optional) {
  const TavOrigin site = origin_;
  TavLCPString path;
  if (!resolve(pattern, strlen(pattern), &path)) {
    fail(TAV_MSG_NO_MEMORY);
    return;
  }
  if (depth_ >= kTavMaxIncludeDepth) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_DEPTH,
               site.file, static_cast<int>(site.line), path.getData(),
               kTavMaxIncludeDepth);
    return;
  }
  Level& level = levels_[depth_ + 1];
  level.pending.clear();
  const uint32_t rc = tav_expand_include(path.getData(), site, &level.pending);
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
  level.site = site;
  ++depth_;
  if (!openNext(depth_)) --depth_;
}

bool TavApacheConfigSource::openNext(int depth) {
  Level& level = levels_[depth];
  while (const char* path = level.pending.next()) {
    struct stat st;
    if (!level.lines.open(path, &st)) {
      if (!goesOnAfter(level.lines, path, &level.site)) return false;
      continue;
    }
    bool loop = false;
    for (int i = 0; i < depth; ++i)
      loop = loop ||
             (levels_[i].device == st.st_dev && levels_[i].inode == st.st_ino);
    if (loop) {
      level.lines.attach(nullptr);
      TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_LOOP,
                 level.site.file, static_cast<int>(level.site.line), path);
      continue;
    }
    // None of its lines is taken unless all of them can be.
    if (!level.lines.readThrough()) {
      const bool goesOn = goesOnAfter(level.lines, path, &level.site);
      level.lines.attach(nullptr);
      if (!goesOn) return false;
      continue;
    }
    level.name = keepName(path);
    if (level.name == nullptr) {
      level.lines.attach(nullptr);
      return fail(TAV_MSG_NO_MEMORY);
    }
    level.lineNumber = 0;
    level.device = st.st_dev;
    level.inode = st.st_ino;
    return true;
  }
  return false;
}

bool TavApacheConfigSource::setServerRoot(const char* path, size_t length) {
  TavLCPString root;
  if (!resolve(path, length, &root) || !serverRoot_.set(root))
    return fail(TAV_MSG_NO_MEMORY);
  return true;
}

bool TavApacheConfigSource::define(const char* name, size_t nameLength,
                                   const char* value, size_t valueLength) {
  undefine(name, nameLength);
  const Variable v = {static_cast<uint32_t>(variableText_.size()),
                      static_cast<uint32_t>(nameLength),
                      static_cast<uint32_t>(variableText_.size() + nameLength),
                      static_cast<uint32_t>(valueLength), true};
  if (!variableText_.append(name, nameLength) ||
      !variableText_.append(value, valueLength) || !variables_.push(v)) {
    return fail(TAV_MSG_NO_MEMORY);
  }
  ++liveVariables_;
  return true;
}

void TavApacheConfigSource::undefine(const char* name, size_t nameLength) {
  for (size_t i = 0; i < variables_.size(); ++i) {
    Variable& v = variables_[i];
    if (v.live && v.nameLength == nameLength &&
        memcmp(variableText_.data() + v.name, name, nameLength) == 0) {
      v.live = false;
      --liveVariables_;
    }
  }
}

bool tav_apache_resolve(const char* serverRoot, const char* path, size_t length,
                        TavLCPString* out) {
  out->reset();
  if (length == 0) return true;
  if (path[0] == '/') return out->set(path, static_cast<int>(length));
  TavLCPString relative;
  return relative.set(path, static_cast<int>(length)) &&
         tav_clean_path(serverRoot, relative.getData(), out) == 0;
}
