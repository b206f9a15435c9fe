// Host-name patterns: the names a server answers to besides its own, as
// configurations write them ("*.example.org", "www?.example.org").
#ifndef PROXY_ADMINSVC_COMMON_TAV_HOST_MATCH_H
#define PROXY_ADMINSVC_COMMON_TAV_HOST_MATCH_H

#include <stddef.h>

// How letters compare. Host names are case-insensitive on the wire; a
// server that compares its configured names exactly keeps that rule for
// its patterns too.
enum class TavHostCase {
  kExact,
  kIgnoreAsciiCase,  // A-Z equal a-z; other bytes exactly
};

// True when `name` (NUL-terminated) matches the first `length` characters
// of `pattern`: "*" stands for any run of characters, the empty one
// included, "?" for exactly one character; every other character stands for
// itself under `rule`. The whole name must match. Linear in practice: a
// failed try after a "*" resumes from that "*", never from earlier ones.
bool tav_host_matches(const char* pattern, size_t length, const char* name,
                      TavHostCase rule);

#endif  // PROXY_ADMINSVC_COMMON_TAV_HOST_MATCH_H
