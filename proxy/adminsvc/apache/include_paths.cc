#include "include_paths.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include <kzsvc/tav_messages.h>
#include <quorvel/tav_string.h>

#include "tav_line_reader.h"
#include "tav_report.h"

namespace {

// `base` + "/" + the first `length` characters of `name`, without doubling
// a "/" that ends `base`; an empty base is the working directory.
bool join(TavLCPString* path, const char* base, const char* name,
          size_t length) {
  path->reset();
  if (!path->append(base)) return false;
  const int baseLength = path->getLen();
  if (baseLength != 0 && base[baseLength - 1] != '/' && !path->append("/"))
    return false;
  return path->append(name, static_cast<int>(length));
}

bool isDirectory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

class Expander {
 public:
  Expander(const TavOrigin& site, TavIncludeList* out)
      : site_(site), out_(out) {}

  uint32_t expand(const char* pattern) {
    if (!tav_has_wildcard(pattern)) return addTree(pattern, 0);
    TavLCPString base;
    if (pattern[0] == '/' && !base.set("/")) return TAV_MSG_NO_MEMORY;
    return walk(base.getData(), pattern, 0);
  }

 private:
  // The paths that `rest`, a pattern relative to `base`, names.
  uint32_t walk(const char* base, const char* rest, int depth) {
    while (*rest == '/') ++rest;
    if (*rest == 0) return addTree(*base != 0 ? base : ".", depth);
    const char* slash = strchr(rest, '/');
    const size_t length =
        slash != nullptr ? static_cast<size_t>(slash - rest) : strlen(rest);
    TavLCPString part;
    if (!part.set(rest, static_cast<int>(length))) return TAV_MSG_NO_MEMORY;
    TavLCPString path;
    if (!tav_has_wildcard(part.getData())) {
      if (!join(&path, base, rest, length)) return TAV_MSG_NO_MEMORY;
      if (slash != nullptr) return walk(path.getData(), slash + 1, depth);
      return addTree(path.getData(), depth);
    }

    const size_t first = offsets_.size();
    uint32_t rc = readNames(*base != 0 ? base : ".", part.getData());
    for (size_t i = first; rc == 0 && i < offsets_.size(); ++i) {
      const char* name = names_.data() + offsets_[i];
      if (!join(&path, base, name, strlen(name))) {
        rc = TAV_MSG_NO_MEMORY;
      } else if (slash == nullptr) {
        rc = addTree(path.getData(), depth);
      } else if (isDirectory(path.getData())) {
        // A wildcard directory part matches directories only.
        rc = walk(path.getData(), slash + 1, depth);
      }
    }
    drop(first);
    return rc;
  }

  // `path` itself when it is not a directory; else every entry below it.
  uint32_t addTree(const char* path, int depth) {
    struct stat st;
    if (stat(path, &st) != 0) {
      // A name that does not exist stands for nothing; one that cannot be
      // looked at is kept, so that opening it tells why.
      if (errno == ENOENT || errno == ENOTDIR) return 0;
      return add(path);
    }
    if (!S_ISDIR(st.st_mode)) return add(path);

    if (depth >= kTavMaxIncludeDepth) {
      if (!reportedDepth_) {
        reportedDepth_ = true;
        TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_DEPTH,
                   site_.file, static_cast<int>(site_.line), path,
                   kTavMaxIncludeDepth);
      }
      return 0;
    }
    for (int i = 0; i < depth; ++i) {
      if (onPath_[i].dev == st.st_dev && onPath_[i].ino == st.st_ino) {
        if (!reportedLoop_) {
          reportedLoop_ = true;
          TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_LOOP,
                     site_.file, static_cast<int>(site_.line), path);
        }
        return 0;
      }
    }
    onPath_[depth] = {st.st_dev, st.st_ino};

    const size_t first = offsets_.size();
    uint32_t rc = readNames(path, nullptr);
    TavLCPString entry;
    for (size_t i = first; rc == 0 && i < offsets_.size(); ++i) {
      const char* name = names_.data() + offsets_[i];
      rc = join(&entry, path, name, strlen(name))
               ? addTree(entry.getData(), depth + 1)
               : TAV_MSG_NO_MEMORY;
    }
    drop(first);
    return rc;
  }

  // Appends the names in `dir` that `pattern` matches (null: every name but
  // "." and ".."), sorted, to the name stack.
  uint32_t readNames(const char* dir, const char* pattern) {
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

  uint32_t add(const char* path) {
    if (!out_->add(path, strlen(path))) return TAV_MSG_NO_MEMORY;
    return 0;
  }

  // Forgets the names from the `first`-th on.
  void drop(size_t first) {
    if (first < offsets_.size()) names_.truncate(offsets_[first]);
    offsets_.truncate(first);
  }

  const TavOrigin& site_;
  TavIncludeList* out_;
  // The names of the directories being read, deepest last, and where each
  // name starts in names_.
  TavByteBuffer names_;
  TavRecordArray<uint32_t> offsets_;
  // The directories being read, outermost first.
  struct DirectoryId {
    dev_t dev;
    ino_t ino;
  } onPath_[kTavMaxIncludeDepth];
  bool reportedDepth_ = false;
  bool reportedLoop_ = false;
};

}  // namespace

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
                            TavIncludeList* out) {
  Expander expander(site, out);
  return expander.expand(pattern);
}
