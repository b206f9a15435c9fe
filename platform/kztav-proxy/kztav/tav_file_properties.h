// Type, permissions, size and time of a file-system entry, with stat(2)
// semantics (symbolic links followed).
#ifndef KZTAV_TAV_FILE_PROPERTIES_H
#define KZTAV_TAV_FILE_PROPERTIES_H

#include <stdint.h>

// The first member is the mode word in the st_mode layout.
struct TavFileProperties {
  uint32_t mode;
  uint64_t size;
  int64_t modified;  // seconds since the epoch
};

// 0 with `properties` filled, or non-zero with errno set.
[[nodiscard]] int tav_get_file_properties(const char* path,
                                          TavFileProperties* properties);
// The same for `name` relative to the directory open as `dirfd` (AT_FDCWD:
// the working directory): a member of a directory being walked is read
// without its full path being built and looked up anew.
[[nodiscard]] int tav_get_file_properties_at(int dirfd, const char* name,
                                             TavFileProperties* properties);

#endif  // KZTAV_TAV_FILE_PROPERTIES_H
