// Pieces of configuration text, and where they were written: the one text
// view and the one file-and-line of the configuration readers.
#ifndef PROXY_ADMINSVC_COMMON_TAV_TEXT_H
#define PROXY_ADMINSVC_COMMON_TAV_TEXT_H

#include <stddef.h>

// A piece of a line: `length` characters from `text`, not NUL-terminated.
struct TavTextRange {
  const char* text = nullptr;
  size_t length = 0;
};

// Where something was written: a file and a line of it. For messages, and
// for listings of the servers a configuration defines.
struct TavOrigin {
  const char* file = nullptr;  // null when not known (or not kept)
  unsigned line = 0;           // counted from 1; 0 when not known
};

#endif  // PROXY_ADMINSVC_COMMON_TAV_TEXT_H
