// The files an Include or IncludeOptional argument names, in the order
// Apache reads them.
//
//   - Shell wildcards ("*", "?", "[...]", a backslash quoting the next
//     character) may stand in the file part and in directory parts; each
//     part's matches are taken in byte order of their names (strcmp, not the
//     locale's collation). A wildcard does not match a leading "." (so
//     "*.conf" passes over ".hidden.conf"), and a wildcard directory part
//     matches directories only.
//   - A directory, named or matched, stands for every entry in it and in
//     its subdirectories, in byte order, dot-files included; a
//     subdirectory's files come at the subdirectory's place.
//   - A name that does not exist stands for nothing.
//
// The expansion never loops: a directory met again inside itself (through
// a symbolic link) is not entered again, and directories are followed at
// most kTavMaxIncludeDepth levels deep; both are reported once, naming the
// Include line, and the rest is taken. It keeps its place on a stack of its
// own, never on the call stack, so a pattern of any number of parts costs
// memory in proportion to its length and no more. At most one directory is
// open at a time.
//
// What one reading of a configuration may open is bounded
// (TavOpenBudget): every directory looked through takes one open, and a
// pattern may name no more files than are left to open. A pattern longer
// than PATH_MAX names nothing that could be opened: it is refused with a
// warning naming the Include line.
#ifndef PROXY_ADMINSVC_APACHE_INCLUDE_PATHS_H
#define PROXY_ADMINSVC_APACHE_INCLUDE_PATHS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <kztav/tav_alloc.h>

#include "tav_byte_buffer.h"
#include "tav_text.h"

// How deep files may include files, and directories hold directories.
constexpr int kTavMaxIncludeDepth = 32;

// How many files and directories one reading of a configuration opens (or
// passes over as one that would include itself) at most, its main file and
// every Include together. Far more than any real
// configuration opens (a Debian server root opens a few dozen), and few
// enough that includes fanning out (files that each include all of them)
// end in about a second.
constexpr size_t kTavMaxConfigOpens = 100000;

// The opens one reading has left of its `bound`. take() says whether one
// more may be had, and counts it.
struct TavOpenBudget {
  size_t bound = kTavMaxConfigOpens;
  size_t left = kTavMaxConfigOpens;

  void reset(size_t to) { bound = left = to; }
  [[nodiscard]] bool take() {
    if (left == 0) return false;
    --left;
    return true;
  }
};

// What kTavMaxConfigOpens counts, as a record tells it.
constexpr const char kTavOpensCounted[] =
    "files and directories opened or passed over";

// Refuses a configuration past one of its reading's bounds: a record
// (TAV_MSG_CONFIG_OPEN) naming `path` (the file or directory that would
// have been read, or the file being read), the `bound` of what is
// `counted`, and where the reading stood (`at`). Returns the run's result
// for it, TAV_MSG_NOT_FOUND.
uint32_t tav_refuse_large_configuration(const char* path, const TavOrigin& at,
                                        size_t bound, const char* counted);

// The file a path names: its device and inode, as stat gives them; both 0
// when not known.
struct TavFileId {
  dev_t device = 0;
  ino_t inode = 0;

  bool known() const { return device != 0 || inode != 0; }
  bool operator==(const TavFileId& other) const {
    return device == other.device && inode == other.inode;
  }
};

// Paths to read, in order, each with the file it named when it was looked
// at; each is handed out once.
class TavIncludeList {
 public:
  explicit TavIncludeList(TavAllocator* allocator = nullptr)
      : paths_(allocator), ids_(allocator) {}

  [[nodiscard]] bool add(const char* path, size_t length,
                         TavFileId id = TavFileId()) {
    ++count_;
    return ids_.push(id) && paths_.appendText(path, length);
  }
  // The next path, or null when every one has been handed out. Valid until
  // the list is changed. `id` (if not null) is set to the file it named.
  const char* next(TavFileId* id = nullptr) {
    if (read_ >= paths_.size()) return nullptr;
    const char* path = paths_.data() + read_;
    read_ += strlen(path) + 1;
    if (id != nullptr) *id = ids_[handedOut_];
    ++handedOut_;
    return path;
  }
  size_t count() const { return count_; }
  void clear() {
    paths_.clear();
    ids_.clear();
    read_ = 0;
    handedOut_ = 0;
    count_ = 0;
  }

 private:
  TavByteBuffer paths_;
  TavRecordArray<TavFileId> ids_;
  size_t read_ = 0;
  size_t handedOut_ = 0;
  size_t count_ = 0;
};

// True when `text` holds a wildcard (see above).
bool tav_has_wildcard(const char* text);

// Appends the files `pattern` names to `out`; `site` is the Include line,
// for the messages about what it names. A relative pattern is taken from
// the working directory: callers resolve it first. Returns 0;
// TAV_MSG_NO_MEMORY; or, after a record naming the directory or file, the
// run's result when a directory cannot be read for want of descriptors or
// memory (tav_line_reader.h: TAV_MSG_CONFIG_OPEN) or `budget` would be
// overdrawn (tav_refuse_large_configuration). A directory that cannot be
// read for a reason of its own is passed over with a warning.
[[nodiscard]] uint32_t tav_expand_include(const char* pattern,
                                          const TavOrigin& site,
                                          TavOpenBudget* budget,
                                          TavIncludeList* out);

#endif  // PROXY_ADMINSVC_APACHE_INCLUDE_PATHS_H
