/*
 * Fills a small struct from fstatat; the plain form passes AT_FDCWD to the directory-relative one,
 * so both share the argument check and the error path.
 */
#include <kztav/tav_file_properties.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

int tav_get_file_properties(const char* path, TavFileProperties* properties) {
  return tav_get_file_properties_at(AT_FDCWD, path, properties);
}

int tav_get_file_properties_at(int dirfd, const char* name,
                               TavFileProperties* properties) {
  if (name == nullptr || properties == nullptr) {
    errno = EINVAL;
    return -1;
  }
  struct stat st;
  // Flags of 0 follow links; on failure the struct is left untouched.
  if (fstatat(dirfd, name, &st, 0) != 0) return -1;  // errno says why
  properties->mode = st.st_mode;
  properties->size = static_cast<uint64_t>(st.st_size);
  properties->modified = static_cast<int64_t>(st.st_mtime);
  return 0;
}
