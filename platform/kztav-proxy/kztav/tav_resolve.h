// Canonical names of hosts, with a bounded wait.
#ifndef KZTAV_TAV_RESOLVE_H
#define KZTAV_TAV_RESOLVE_H

#include <stdint.h>

#include <kzsvc/tav_messages.h>
#include <quorvel/tav_string.h>

// Canonical name of a host (getaddrinfo with AI_CANONNAME), waiting about
// two seconds at most; the lookup runs in a thread of its own, which is
// left to finish by itself when the wait ends first. 0 with `resolved` set,
// or TAV_MSG_RESOLVE_FAILED (also for a null or empty name) /
// TAV_MSG_RESOLVE_TIMEOUT / TAV_MSG_NO_MEMORY with `resolved` unchanged.
[[nodiscard]] uint32_t tav_resolve_server_name(const char* name,
                                               TavLCPString& resolved);

#endif  // KZTAV_TAV_RESOLVE_H
