#include "include_paths.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include <kzsvc/tav_messages.h>

#include "tav_line_reader.h"
#include "tav_report.h"

namespace {

bool isDirectory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Goes through a pattern depth first, as a recursive walk would, with the
// directories it is in on a stack of records (frames_) and their names on
// a stack of texts (names_), and the path it stands on in one buffer.
class Expander {
 public:
  Expander(const TavOrigin& site, TavOpenBudget* budget, TavIncludeList* out)
      : site_(site), budget_(budget), out_(out) {}

  uint32_t expand(const char* pattern) {
    const size_t length = strlen(pattern);
    if (length > PATH_MAX) {
      TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_OPEN,
                 site_.file, static_cast<int>(site_.line), pattern,
                 strerror(ENAMETOOLONG));
      return 0;
    }
    uint32_t rc;
    if (!tav_has_wildcard(pattern)) {
      rc = path_.appendTerminated(pattern, length) ? enterTree(0)
                                                   : TAV_MSG_NO_MEMORY;
    } else {
      rc = path_.appendTerminated("/", pattern[0] == '/' ? 1 : 0)
               ? followPattern(pattern)
               : TAV_MSG_NO_MEMORY;
    }
    while (rc == 0 && frames_.size() != 0) rc = step();
    return rc;
  }

 private:
  // A directory being gone through: its names (those a pattern part
  // matched, or all of them) from the `next`-th to the last of names_,
  // sorted. path_ holds the directory in its first `directoryLength`
  // bytes.
  struct Frame {
    size_t first;  // its first name in offsets_
    size_t next;
    size_t directoryLength;
    // A pattern part's matches: what of the pattern follows the part, null
    // when it was the last. A directory taken whole: null, with its depth
    // below the directory the pattern named and its identity.
    const char* rest;
    bool whole;
    int depth;
    dev_t device;
    ino_t inode;
  };

  // Takes the next name of the innermost directory, or leaves it.
  uint32_t step() {
    const size_t top = frames_.size() - 1;
    const Frame f = frames_[top];
    if (f.next == offsets_.size()) {
      drop(f.first);
      frames_.truncate(top);
      return 0;
    }
    ++frames_[top].next;
    const char* name = names_.data() + offsets_[f.next];
    path_.truncateText(f.directoryLength);
    if (!join(name, strlen(name))) return TAV_MSG_NO_MEMORY;
    if (f.whole) return enterTree(f.depth + 1);
    if (f.rest == nullptr) return enterTree(0);
    // A wildcard directory part matches directories only.
    return isDirectory(path_.text()) ? followPattern(f.rest) : 0;
  }

  // From the directory in path_, the parts of `rest` without a wildcard are
  // taken as they are; the first with one opens a frame of its matches.
  // When none has one, what path_ then names.
  uint32_t followPattern(const char* rest) {
    for (;;) {
      while (*rest == '/') ++rest;
      if (*rest == 0) {
        if (path_.size() == 0 && !path_.appendTerminated(".", 1))
          return TAV_MSG_NO_MEMORY;
        return enterTree(0);
      }
      const char* slash = strchr(rest, '/');
      const size_t length =
          slash != nullptr ? static_cast<size_t>(slash - rest) : strlen(rest);
      part_.clear();
      if (!part_.appendTerminated(rest, length)) return TAV_MSG_NO_MEMORY;
      if (!tav_has_wildcard(part_.text())) {
        if (!join(rest, length)) return TAV_MSG_NO_MEMORY;
        if (slash == nullptr) return enterTree(0);
        rest = slash + 1;
        continue;
      }
      const Frame f = {offsets_.size(),
                       offsets_.size(),
                       path_.size(),
                       slash != nullptr ? slash + 1 : nullptr,
                       false,
                       0,
                       0,
                       0};
      const uint32_t rc =
          readNames(path_.size() != 0 ? path_.text() : ".", part_.text());
      if (rc != 0) return rc;
      return frames_.push(f) ? 0u : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
    }
  }

  // What path_ names: itself when it is not a directory; else every entry
  // below it, a frame of the directory's names. `depth` counts the
  // directories taken whole above it, the innermost frames.
  uint32_t enterTree(int depth) {
    const char* path = path_.text();
    struct stat st;
    if (stat(path, &st) != 0) {
      // A name that does not exist stands for nothing; one that cannot be
      // looked at is kept, so that opening it tells why.
      if (errno == ENOENT || errno == ENOTDIR) return 0;
      return add(path, TavFileId());
    }
    if (!S_ISDIR(st.st_mode)) return add(path, {st.st_dev, st.st_ino});

    if (depth >= kTavMaxIncludeDepth) {
      if (!reportedDepth_) {
        reportedDepth_ = true;
        TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_DEPTH,
                   site_.file, static_cast<int>(site_.line), path,
                   kTavMaxIncludeDepth);
      }
      return 0;
    }
    const size_t count = frames_.size();
    for (size_t i = count - static_cast<size_t>(depth); i < count; ++i) {
      if (frames_[i].device == st.st_dev && frames_[i].inode == st.st_ino) {
        if (!reportedLoop_) {
          reportedLoop_ = true;
          TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_LOOP,
                     site_.file, static_cast<int>(site_.line), path);
        }
        return 0;
      }
    }
    const Frame f = {
        offsets_.size(), offsets_.size(), path_.size(), nullptr, true,
        depth,           st.st_dev,       st.st_ino};
    const uint32_t rc = readNames(path, nullptr);
    if (rc != 0) return rc;
    return frames_.push(f) ? 0u : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
  }

  // Appends the names in `dir` that `pattern` matches (null: every name but
  // "." and ".."), sorted, to the name stack.
  uint32_t readNames(const char* dir, const char* pattern) {
    if (!budget_->take())
      return tav_refuse_large_configuration(dir, site_, budget_->bound,
                                            kTavOpensCounted);
    DIR* d = opendir(dir);
    if (d == nullptr) {
      const int error = errno;
      // A wildcard's directory that does not exist matches nothing.
      if (error == ENOENT || error == ENOTDIR) return 0;
      if (!tav_file_failure_is_own(error)) {
        TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN, dir,
                   strerror(error));
        return tav_file_failure_result(error);
      }
      TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_OPEN,
                 site_.file, static_cast<int>(site_.line), dir,
                 strerror(error));
      tav_note_unread_file(dir, strerror(error));
      return 0;
    }
    const size_t first = offsets_.size();
    uint32_t rc = 0;
    while (const struct dirent* e = readdir(d)) {
      const char* name = e->d_name;
      if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      if (pattern != nullptr && fnmatch(pattern, name, FNM_PERIOD) != 0)
        continue;
      const uint32_t offset = static_cast<uint32_t>(names_.size());
      if (!names_.appendText(name, strlen(name)) || !offsets_.push(offset)) {
        rc = TAV_MSG_NO_MEMORY;
        break;
      }
    }
    closedir(d);
    const char* names = names_.data();
    std::sort(offsets_.data() + first, offsets_.data() + offsets_.size(),
              [names](uint32_t a, uint32_t b) {
                return strcmp(names + a, names + b) < 0;
              });
    return rc;
  }

  // Every path named is opened in its turn: a list longer than the opens
  // left is refused before it grows.
  uint32_t add(const char* path, TavFileId id) {
    if (out_->count() >= budget_->left)
      return tav_refuse_large_configuration(path, site_, budget_->bound,
                                            kTavOpensCounted);
    if (!out_->add(path, strlen(path), id)) return TAV_MSG_NO_MEMORY;
    return 0;
  }

  // path_ + "/" + the first `length` characters of `name`, without
  // doubling a "/" that ends path_; an empty path_ is the working
  // directory.
  bool join(const char* name, size_t length) {
    const size_t size = path_.size();
    if (size != 0 && path_.data()[size - 1] != '/' &&
        !path_.appendTerminated("/", 1)) {
      return false;
    }
    return path_.appendTerminated(name, length);
  }

  // Forgets the names from the `first`-th on.
  void drop(size_t first) {
    if (first < offsets_.size()) names_.truncate(offsets_[first]);
    offsets_.truncate(first);
  }

  const TavOrigin& site_;
  TavOpenBudget* budget_;
  TavIncludeList* out_;
  TavByteBuffer path_;
  TavByteBuffer part_;  // the pattern part being matched
  // The names of the directories being gone through, innermost last, and
  // where each name starts in names_.
  TavByteBuffer names_;
  TavRecordArray<uint32_t> offsets_;
  TavRecordArray<Frame> frames_;
  bool reportedDepth_ = false;
  bool reportedLoop_ = false;
};

}  // namespace

uint32_t tav_refuse_large_configuration(const char* path, const TavOrigin& at,
                                        size_t bound, const char* counted) {
  // The bound and where the reading stood go into the record's reason.
  char reason[PATH_MAX + 160];
  const int length = snprintf(
      reason, sizeof reason,
      "the configuration is too large: more than %zu %s in one reading", bound,
      counted);
  if (at.file != nullptr && length > 0 &&
      static_cast<size_t>(length) < sizeof reason) {
    snprintf(reason + length, sizeof reason - static_cast<size_t>(length),
             " (at \"%s\", line %u)", at.file, at.line);
  }
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN, path,
             static_cast<const char*>(reason));
  return TAV_MSG_NOT_FOUND;
}

bool tav_has_wildcard(const char* text) {
  for (const char* p = text; *p != 0; ++p) {
    if (*p == '\\') {
      if (p[1] == 0) break;
      ++p;
    } else if (*p == '*' || *p == '?') {
      return true;
    } else if (*p == '[' && strchr(p + 1, ']') != nullptr) {
      return true;
    }
  }
  return false;
}

uint32_t tav_expand_include(const char* pattern, const TavOrigin& site,
                            TavOpenBudget* budget, TavIncludeList* out) {
  Expander expander(site, budget, out);
  return expander.expand(pattern);
}
