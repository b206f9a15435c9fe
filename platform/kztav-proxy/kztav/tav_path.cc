// Install-tree paths.
#include <kztav/tav_path.h>

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "tav_internal.h"

#ifndef QUORVEL_INSTALL_PREFIX
#error "the build names the install prefix (QUORVEL_INSTALL_PREFIX)"
#endif

namespace {

static_assert(QUORVEL_INSTALL_PREFIX[0] == '/',
              "the install prefix fixed at build time must be absolute");

// Where the install tree is when the executable cannot be located (no
// /proc, a deleted executable): the prefix the build was configured for.
// Never the working directory or a shared temporary one, where anybody
// could plant a configuration or a link.
const char kBuiltEtc[] = QUORVEL_INSTALL_PREFIX "/etc/";
const char kBuiltLog[] = QUORVEL_INSTALL_PREFIX "/log/";

const char kExecutableLink[] = "/proc/self/exe";

// Target of the link `link`, read whole whatever its length. Null when the
// link cannot be read (no /proc, or memory runs out).
char* readExecutableLink(const char* link) {
  size_t size = 256;
  for (;;) {
    char* buffer = static_cast<char*>(malloc(size));
    if (buffer == nullptr) return nullptr;
    const ssize_t n = readlink(link, buffer, size);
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
  char* etc;  // malloc'd, or null: the build's prefix stands in
  char* log;
};

InstallPaths locateInstallTree(const char* executableLink) {
  InstallPaths paths = {nullptr, nullptr};
  char* link = readExecutableLink(executableLink);
  // Only an absolute target names a place; realpath would take anything
  // else relative to the working directory.
  if (link != nullptr && link[0] == '/') {
    // The link text of a deleted executable ends in " (deleted)"; realpath
    // then fails, which is the right answer: the tree cannot be trusted.
    char* exe = realpath(link, nullptr);
    if (exe != nullptr) {
      paths.etc = tavInstallSubdirectory(exe, "etc");
      paths.log = tavInstallSubdirectory(exe, "log");
      free(exe);
    }
  }
  free(link);
  if (paths.etc == nullptr || paths.log == nullptr) {
    free(paths.etc);
    free(paths.log);
    paths.etc = nullptr;
    paths.log = nullptr;
  }
  return paths;
}

// Located once: the executable does not move while it runs.
InstallPaths installPaths = {nullptr, nullptr};
bool installLocated = false;

const InstallPaths& located() {
  if (!installLocated) {
    installPaths = locateInstallTree(kExecutableLink);
    installLocated = true;
  }
  return installPaths;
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

void tavLocateInstallTreeForTesting(const char* executable_link) {
  free(installPaths.etc);
  free(installPaths.log);
  installPaths = locateInstallTree(
      executable_link != nullptr ? executable_link : kExecutableLink);
  installLocated = true;
}

const char* tav_get_path(int selector) {
  const InstallPaths& paths = located();
  switch (selector) {
    case TAV_PATH_ETC: return paths.etc != nullptr ? paths.etc : kBuiltEtc;
    case TAV_PATH_LOG: return paths.log != nullptr ? paths.log : kBuiltLog;
    default: return nullptr;
  }
}
