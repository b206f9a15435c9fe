// Paths of the install tree, found from the running executable's real
// location (symbolic links resolved): the prefix is the parent of the
// directory holding it.
#ifndef KZTAV_TAV_PATH_H
#define KZTAV_TAV_PATH_H

// Selectors of tav_get_path (the values are fixed by callers).
enum TavPathSelector {
  TAV_PATH_ETC = 1,  // "<prefix>/etc/", or null when the executable cannot
                     // be located
  TAV_PATH_LOG = 2,  // "<prefix>/log/", or "/tmp/"
};

// The directory `selector` names, with its trailing "/"; any other selector
// gives null. The text belongs to the library.
const char* tav_get_path(int selector);

#endif  // KZTAV_TAV_PATH_H
