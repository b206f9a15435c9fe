// The last component of a path.
#ifndef KZTAV_TAV_BASENAME_H
#define KZTAV_TAV_BASENAME_H

// POSIX basename: trailing slashes ignored, "/" stays "/", "" gives ".".
// The text belongs to the library and is valid until the next call (not
// for several threads at once).
const char* tav_basename(const char* path);

#endif  // KZTAV_TAV_BASENAME_H
