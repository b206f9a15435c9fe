// Install-tree paths, base names and message initialisation.
#include <kztav/kztav_proxy.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <kzsvc/kz_svc.h>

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

// Reusable buffer of tav_basename; it only ever grows and is never given
// back, so a listing asks the allocator at most a handful of times.
char* baseNameBuffer = nullptr;
size_t baseNameCapacity = 0;

// Base name of the program, kept for the whole run because the message
// library may hold on to the pointer it is given.
char programName[NAME_MAX + 1];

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
    case 1:
      return paths.etc;
    case 2:
      return paths.log != nullptr ? paths.log : "/tmp/";
    default:
      return nullptr;
  }
}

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

uint32_t tavmsg_init(const char* program, int mode) {
  (void)mode;
  const char* name = "";
  if (program != nullptr && program[0] != 0) {
    // Not through tav_basename: its buffer changes with the next call, and
    // the name must last for the whole run.
    size_t end = strlen(program);
    while (end > 0 && program[end - 1] == '/') --end;
    size_t start = end;
    while (start > 0 && program[start - 1] != '/') --start;
    size_t length = end - start;
    if (end == 0) {
      start = 0;
      length = 1;  // "/" names itself
    }
    if (length > NAME_MAX) length = NAME_MAX;
    memcpy(programName, program + start, length);
    programName[length] = 0;
    name = programName;
  }
  kz_svc_set_program_name(name);
  return 0;
}
