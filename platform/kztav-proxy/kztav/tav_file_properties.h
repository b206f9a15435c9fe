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

#endif  // KZTAV_TAV_FILE_PROPERTIES_H
