// Paths of the install tree, found from the running executable's real
// location (symbolic links resolved): the prefix is the parent of the
// directory holding it. When that location does not exist (no /proc, a
// deleted executable), the install prefix fixed at build time stands in;
// when it cannot be read for any other reason (memory, permissions) the
// tree is unknown. A path is never taken relative to the working directory
// or /tmp.
#ifndef KZTAV_TAV_PATH_H
#define KZTAV_TAV_PATH_H

#include <stdint.h>

// Selectors of tav_get_path (the values are fixed by callers).
enum TavPathSelector {
  TAV_PATH_ETC = 1,  // "<prefix>/etc/"
  TAV_PATH_LOG = 2,  // "<prefix>/log/"
};

// Locates the install tree, once for the process (later calls give the
// first answer). 0 when the tree is known; TAV_MSG_NO_MEMORY when memory
// ran out; TAV_MSG_NOT_FOUND when the executable's location could not be
// read for another reason, with *where the path that could not be read and
// *error its errno (either pointer may be null).
uint32_t tav_locate_install_tree(const char** where, int* error);

// The directory `selector` names, with its trailing "/"; null for any other
// selector, and when the tree is unknown (tav_locate_install_tree tells
// why). The text belongs to the library.
const char* tav_get_path(int selector);

#endif  // KZTAV_TAV_PATH_H
