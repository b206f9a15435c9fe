// Directory walking, one name at a time (constant memory whatever the
// size of the directory).
#ifndef KZTAV_TAV_DIR_H
#define KZTAV_TAV_DIR_H

#include <stdint.h>

#include <kzsvc/tav_messages.h>

struct TavDir;

// 0 and a handle, or TAV_MSG_DIR_NOT_FOUND (no such path, or an empty one),
// TAV_MSG_NOT_A_DIR, TAV_MSG_DIR_ACCESS, TAV_MSG_DIR_LOOP,
// TAV_MSG_DIR_NAME_TOO_LONG, TAV_MSG_DIR_MEMORY or TAV_MSG_DIR_FAILED, with
// the handle null.
[[nodiscard]] uint32_t tav_opendir(const char* path, TavDir** handle);
// A run's result when a directory it needs cannot be opened with `status`
// (a code of tav_opendir): TAV_MSG_NO_MEMORY when memory ran out, else
// TAV_MSG_NOT_FOUND.
inline uint32_t tav_dir_failure_result(uint32_t status) {
  return status == TAV_MSG_DIR_MEMORY ? TAV_MSG_NO_MEMORY : TAV_MSG_NOT_FOUND;
}

// The descriptor of the open directory, for reading its members relative
// to it (tav_get_file_properties_at); it belongs to the handle. -1 for a
// null handle.
int tav_dirfd(TavDir* handle);
// Next member's name ("." and ".." included), null after the last; a read
// error ends the walk the same way. The text stays valid until the next
// call on the handle.
const char* tav_readdir(TavDir* handle);
void tav_closedir(TavDir* handle);

#endif  // KZTAV_TAV_DIR_H
