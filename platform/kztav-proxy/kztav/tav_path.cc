// Install-tree paths.
#include <kztav/tav_path.h>

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <kzsvc/tav_messages.h>
#include <kztav/tav_alloc.h>

#include "tav_internal.h"

#ifndef QUORVEL_INSTALL_PREFIX
#error "the build names the install prefix (QUORVEL_INSTALL_PREFIX)"
#endif

namespace {

static_assert(QUORVEL_INSTALL_PREFIX[0] == '/',
              "the install prefix fixed at build time must be absolute");

// Where the install tree is when the executable's location does not exist
// (no /proc, a deleted executable): the prefix the build was configured for.
// Never the working directory or a shared temporary one, where anybody
// could plant a configuration or a link.
const char kBuiltEtc[] = QUORVEL_INSTALL_PREFIX "/etc/";
const char kBuiltLog[] = QUORVEL_INSTALL_PREFIX "/log/";

const char kExecutableLink[] = "/proc/self/exe";

// Target of the link `link`, read whole whatever its length, in a block of
// `allocator`. Null with *error set when it cannot be read (ENOMEM when a
// block cannot be had).
char* readExecutableLink(const char* link, TavAllocator* allocator,
                         int* error) {
  size_t size = 256;
  for (;;) {
    char* buffer = static_cast<char*>(TavAllocator::allocate(allocator, size));
    if (buffer == nullptr) {
      *error = ENOMEM;
      return nullptr;
    }
    const ssize_t n = readlink(link, buffer, size);
    if (n < 0) {
      *error = errno;
      TavAllocator::deallocate(allocator, buffer);
      return nullptr;
    }
    // A result that fills the buffer may have been cut short.
    if (static_cast<size_t>(n) < size) {
      buffer[n] = 0;
      return buffer;
    }
    TavAllocator::deallocate(allocator, buffer);
    if (size > (SIZE_MAX >> 1)) {
      *error = ENOMEM;
      return nullptr;
    }
    size *= 2;
  }
}

struct InstallTree {
  uint32_t status;  // 0, TAV_MSG_NO_MEMORY or TAV_MSG_NOT_FOUND
  int error;        // the errno of TAV_MSG_NOT_FOUND
  char* etc;        // blocks of `allocator`; null with status 0: the
  char* log;        // build's prefix stands in
  TavAllocator* allocator;
};

void releaseTree(InstallTree* tree) {
  TavAllocator::deallocate(tree->allocator, tree->etc);
  TavAllocator::deallocate(tree->allocator, tree->log);
  tree->etc = nullptr;
  tree->log = nullptr;
}

// Only a location that does not exist lets the build's prefix stand in:
// no /proc, or a deleted executable (its link text ends in " (deleted)",
// which realpath does not find). Any other failure leaves the tree
// unknown, for a prefix chosen because memory ran out or a permission was
// missing would read another install's configuration.
InstallTree locateInstallTree(const char* executableLink,
                              TavAllocator* allocator) {
  InstallTree tree = {0, 0, nullptr, nullptr, allocator};
  int error = 0;
  char* link = readExecutableLink(executableLink, allocator, &error);
  char* exe = nullptr;
  if (link != nullptr && link[0] != '/') {
    // Only an absolute target names a place; realpath would take anything
    // else relative to the working directory.
    error = EINVAL;
  } else if (link != nullptr) {
    exe = realpath(link, nullptr);
    if (exe == nullptr) error = errno;
  }
  TavAllocator::deallocate(allocator, link);
  if (exe != nullptr) {
    tree.etc = tavInstallSubdirectory(exe, "etc", allocator);
    tree.log = tavInstallSubdirectory(exe, "log", allocator);
    free(exe);
    if (tree.etc == nullptr || tree.log == nullptr) error = ENOMEM;
  }
  if (error != 0) {
    releaseTree(&tree);
    if (error != ENOENT) {
      tree.status = error == ENOMEM ? TAV_MSG_NO_MEMORY : TAV_MSG_NOT_FOUND;
      tree.error = error;
    }
  }
  return tree;
}

// Located once: the executable does not move while it runs.
InstallTree installTree = {0, 0, nullptr, nullptr, nullptr};
bool installLocated = false;

const InstallTree& located() {
  if (!installLocated) {
    installTree = locateInstallTree(kExecutableLink, nullptr);
    installLocated = true;
  }
  return installTree;
}

}  // namespace

char* tavInstallSubdirectory(const char* exe, const char* sub,
                             TavAllocator* allocator) {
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
  char* text = static_cast<char*>(
      TavAllocator::allocate(allocator, prefixLength + subLength + 3));
  if (text == nullptr) return nullptr;
  memcpy(text, exe, prefixLength);
  text[prefixLength] = '/';
  memcpy(text + prefixLength + 1, sub, subLength);
  text[prefixLength + 1 + subLength] = '/';
  text[prefixLength + 2 + subLength] = 0;
  return text;
}

void tavLocateInstallTreeForTesting(const char* executable_link,
                                    TavAllocator* allocator) {
  releaseTree(&installTree);
  installTree = locateInstallTree(
      executable_link != nullptr ? executable_link : kExecutableLink,
      allocator);
  installLocated = true;
}

uint32_t tav_locate_install_tree(const char** where, int* error) {
  const InstallTree& tree = located();
  if (where != nullptr) *where = kExecutableLink;
  if (error != nullptr) *error = tree.error;
  return tree.status;
}

const char* tav_get_path(int selector) {
  const InstallTree& tree = located();
  if (tree.status != 0) return nullptr;
  switch (selector) {
    case TAV_PATH_ETC: return tree.etc != nullptr ? tree.etc : kBuiltEtc;
    case TAV_PATH_LOG: return tree.log != nullptr ? tree.log : kBuiltLog;
    default: return nullptr;
  }
}
