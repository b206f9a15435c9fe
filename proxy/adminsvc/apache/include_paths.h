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
// Include line, and the rest is taken. At most one directory is open at a
// time.
#ifndef PROXY_ADMINSVC_APACHE_INCLUDE_PATHS_H
#define PROXY_ADMINSVC_APACHE_INCLUDE_PATHS_H

#include <stddef.h>
#include <stdint.h>

#include <kztav/tav_alloc.h>

#include "tav_byte_buffer.h"
#include "tav_text.h"

// How deep files may include files, and directories hold directories.
constexpr int kTavMaxIncludeDepth = 32;

// Paths to read, in order; each is handed out once.
class TavIncludeList {
 public:
  explicit TavIncludeList(TavAllocator* allocator = nullptr)
      : paths_(allocator) {}

  [[nodiscard]] bool add(const char* path, size_t length) {
    ++count_;
    return paths_.appendText(path, length);
  }
  // The next path, or null when every one has been handed out. Valid until
  // the list is changed.
  const char* next() {
    if (read_ >= paths_.size()) return nullptr;
    const char* path = paths_.data() + read_;
    read_ += strlen(path) + 1;
    return path;
  }
  size_t count() const { return count_; }
  void clear() {
    paths_.clear();
    read_ = 0;
    count_ = 0;
  }

 private:
  TavByteBuffer paths_;
  size_t read_ = 0;
  size_t count_ = 0;
};

// True when `text` holds a wildcard (see above).
bool tav_has_wildcard(const char* text);

// Appends the files `pattern` names to `out`; `site` is the Include line,
// for the messages about what it names. A relative pattern is taken from
// the working directory: callers resolve it first. Returns 0;
// TAV_MSG_NO_MEMORY; or, when a directory cannot be read for want of
// descriptors or memory (tav_line_reader.h), the run's result for that
// after a record naming it (TAV_MSG_CONFIG_OPEN). A directory that cannot
// be read for a reason of its own is passed over with a warning.
[[nodiscard]] uint32_t tav_expand_include(const char* pattern,
                                          const TavOrigin& site,
                                          TavIncludeList* out);

#endif  // PROXY_ADMINSVC_APACHE_INCLUDE_PATHS_H
