// Install-tree paths.
#include <kztav/tav_path.h>

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "tav_internal.h"

namespace {

// Target of /proc/self/exe, read whole whatever its length. Null when the
// link cannot be read (no /proc, or memory runs out).
char* readExecutableLink() {
  size_t size = 256;
  for (;;) {
    char* buffer = static_cast<char*>(malloc(size));
    if (buffer == nullptr) return nullptr;
    const ssize_t n = readlink("/proc/self/exe", buffer, size);
    if (n < 0) {
      free(buffer);
      return nullptr;
    }
    // A result that fills the buffer may have been cut short.
    if (static_cast<size_t>(n) < size) {
      buffer[n] = 0;
      return buffer;
    }
    free(buffer);
    if (size > (SIZE_MAX >> 1)) return nullptr;
    size *= 2;
  }
}

struct InstallPaths {
  char* etc;  // null when the executable cannot be located
  char* log;
};

InstallPaths locateInstallTree() {
  InstallPaths paths = {nullptr, nullptr};
  char* link = readExecutableLink();
  if (link != nullptr) {
    // The link text of a deleted executable ends in " (deleted)"; realpath
    // then fails, which is the right answer: the tree cannot be trusted.
    char* exe = realpath(link, nullptr);
    free(link);
    if (exe != nullptr) {
      paths.etc = tavInstallSubdirectory(exe, "etc");
      paths.log = tavInstallSubdirectory(exe, "log");
      free(exe);
    }
  }
  if (paths.etc == nullptr || paths.log == nullptr) {
    free(paths.etc);
    free(paths.log);
    paths.etc = nullptr;
    paths.log = nullptr;
  }
  return paths;
}

}  // namespace

char* tavInstallSubdirectory(const char* exe, const char* sub) {
  if (exe == nullptr || exe[0] != '/' || sub == nullptr) return nullptr;
  // exe = <prefix>/<dir>/<program>: cut the program, then the directory.
  const char* programSlash = strrchr(exe, '/');
  size_t prefixLength = 0;
  for (const char* p = programSlash; p > exe;) {
    --p;
    if (*p == '/') {
      prefixLength = static_cast<size_t>(p - exe);
      break;
    }
  }
  const size_t subLength = strlen(sub);
  // prefix + "/" + sub + "/" + NUL; a prefix of "" stands for the root.
  char* text = static_cast<char*>(malloc(prefixLength + subLength + 3));
  if (text == nullptr) return nullptr;
  memcpy(text, exe, prefixLength);
  text[prefixLength] = '/';
  memcpy(text + prefixLength + 1, sub, subLength);
  text[prefixLength + 1 + subLength] = '/';
  text[prefixLength + 2 + subLength] = 0;
  return text;
}

const char* tav_get_path(int selector) {
  // Located once: the executable does not move while it runs.
  static const InstallPaths paths = locateInstallTree();
  switch (selector) {
    case TAV_PATH_ETC:
      return paths.etc;
    case TAV_PATH_LOG:
      return paths.log != nullptr ? paths.log : "/tmp/";
    default:
      return nullptr;
  }
}
