// Directory walking over the C library.
#include <kztav/tav_dir.h>

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>

// The walk hands out one name at a time straight from readdir, so a
// directory of any size costs the same memory.
struct TavDir {
  DIR* stream;
};

namespace {

uint32_t openFailure(int error) {
  switch (error) {
    case ENOENT: return TAV_MSG_DIR_NOT_FOUND;
    case ENOTDIR: return TAV_MSG_NOT_A_DIR;
    case EACCES:
    case EPERM: return TAV_MSG_DIR_ACCESS;
    case ELOOP: return TAV_MSG_DIR_LOOP;
    case ENAMETOOLONG: return TAV_MSG_DIR_NAME_TOO_LONG;
    case ENOMEM: return TAV_MSG_DIR_MEMORY;
    default: return TAV_MSG_DIR_FAILED;
  }
}

}  // namespace

uint32_t tav_opendir(const char* path, TavDir** handle) {
  if (handle == nullptr) return TAV_MSG_DIR_FAILED;
  *handle = nullptr;
  if (path == nullptr || path[0] == 0) return TAV_MSG_DIR_NOT_FOUND;
  TavDir* dir = static_cast<TavDir*>(malloc(sizeof(TavDir)));
  if (dir == nullptr) return TAV_MSG_DIR_MEMORY;
  dir->stream = opendir(path);
  if (dir->stream == nullptr) {
    const uint32_t code = openFailure(errno);
    free(dir);
    return code;
  }
  *handle = dir;
  return 0;
}

const char* tav_readdir(TavDir* handle) {
  if (handle == nullptr) return nullptr;
  // A read error ends the walk like the last entry does: what was listed
  // stays listed, and there is no way to resume past the failure.
  const struct dirent* entry = readdir(handle->stream);
  return entry != nullptr ? entry->d_name : nullptr;
}

int tav_dirfd(TavDir* handle) {
  return handle != nullptr ? dirfd(handle->stream) : -1;
}

void tav_closedir(TavDir* handle) {
  if (handle == nullptr) return;
  closedir(handle->stream);
  free(handle);
}
