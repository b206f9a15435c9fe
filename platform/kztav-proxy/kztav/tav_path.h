// Paths of the install tree, found from the running executable's real
// location (symbolic links resolved): the prefix is the parent of the
// directory holding it. When the executable cannot be located (no /proc, a
// deleted executable), the install prefix fixed at build time stands in; a
// path is never taken relative to the working directory or /tmp.
#ifndef KZTAV_TAV_PATH_H
#define KZTAV_TAV_PATH_H

// Selectors of tav_get_path (the values are fixed by callers).
enum TavPathSelector {
  TAV_PATH_ETC = 1,  // "<prefix>/etc/"
  TAV_PATH_LOG = 2,  // "<prefix>/log/"
};

// The directory `selector` names, with its trailing "/"; any other selector
// gives null. The text belongs to the library.
const char* tav_get_path(int selector);

#endif  // KZTAV_TAV_PATH_H
