#include <kztav/tav_basename.h>

#include <stdlib.h>
#include <string.h>

namespace {

// Reusable buffer of tav_basename; it only ever grows and is never given
// back, so a listing asks the allocator at most a handful of times.
char* baseNameBuffer = nullptr;
size_t baseNameCapacity = 0;

}  // namespace

const char* tav_basename(const char* path) {
  if (path == nullptr || path[0] == 0) return ".";
  size_t end = strlen(path);
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return "/";
  size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  const size_t length = end - start;
  if (length + 1 > baseNameCapacity) {
    char* grown = static_cast<char*>(realloc(baseNameBuffer, length + 1));
    // Without memory the component still names the entry; any trailing
    // slashes stay on it, which is the best that can be done.
    if (grown == nullptr) return path + start;
    baseNameBuffer = grown;
    baseNameCapacity = length + 1;
  }
  memcpy(baseNameBuffer, path + start, length);
  baseNameBuffer[length] = 0;
  return baseNameBuffer;
}
