// Canonical host names, with a bound on the wait.
//
// getaddrinfo itself cannot be interrupted, and a broken resolver can keep
// it busy far longer than a listing may take. The lookup therefore runs as
// an asynchronous request of the C library, and the caller waits for it at
// most kWaitSeconds. A request that is already running when the wait ends
// cannot be cancelled: it goes on reading its control block and name until
// it finishes. Such a block is kept on a list of abandoned lookups and
// released by a later call once the request is done; at exit, one that is
// still running is left to the process's end (still reachable, never
// freed under the resolver's feet).
#include <kztav/kztav_proxy.h>

#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

const int kWaitSeconds = 2;

// Everything the asynchronous request reads, in one block.
struct Lookup {
  struct gaicb request;
  struct addrinfo hints;
  Lookup* next;  // on the abandoned list
  char name[1];  // the host name; the block extends past it
};

Lookup* abandoned = nullptr;

void release(Lookup* lookup) {
  if (lookup->request.ar_result != nullptr)
    freeaddrinfo(lookup->request.ar_result);
  free(lookup);
}

// Releases the abandoned lookups whose requests have finished.
void reclaimAbandoned() {
  Lookup** link = &abandoned;
  while (*link != nullptr) {
    Lookup* lookup = *link;
    if (gai_error(&lookup->request) == EAI_INPROGRESS) {
      link = &lookup->next;
    } else {
      *link = lookup->next;
      release(lookup);
    }
  }
}

Lookup* newLookup(const char* name) {
  const size_t length = strlen(name);
  Lookup* lookup = static_cast<Lookup*>(malloc(sizeof(Lookup) + length));
  if (lookup == nullptr) return nullptr;
  memset(lookup, 0, sizeof(Lookup));
  memcpy(lookup->name, name, length + 1);
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_flags = AI_CANONNAME;
  lookup->request.ar_name = lookup->name;
  lookup->request.ar_request = &lookup->hints;
  return lookup;
}

timespec addSeconds(timespec t, int seconds) {
  t.tv_sec += seconds;
  return t;
}

// Time left until `deadline`; false when none is.
bool remaining(const timespec& deadline, timespec* left) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  left->tv_sec = deadline.tv_sec - now.tv_sec;
  left->tv_nsec = deadline.tv_nsec - now.tv_nsec;
  if (left->tv_nsec < 0) {
    left->tv_nsec += 1000000000L;
    --left->tv_sec;
  }
  return left->tv_sec >= 0;
}

}  // namespace

uint32_t tav_resolve_server_name(const char* name, TavLCPString& resolved) {
  reclaimAbandoned();
  if (name == nullptr || name[0] == 0) return TAV_MSG_RESOLVE_FAILED;
  Lookup* lookup = newLookup(name);
  if (lookup == nullptr) return TAV_MSG_NO_MEMORY;

  struct gaicb* list[1] = {&lookup->request};
  // No completion notice: the caller polls the request's state.
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    release(lookup);
    return TAV_MSG_RESOLVE_FAILED;
  }

  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const timespec deadline = addSeconds(start, kWaitSeconds);
  const struct gaicb* const waitList[1] = {&lookup->request};
  int state = gai_error(&lookup->request);
  timespec left;
  while (state == EAI_INPROGRESS && remaining(deadline, &left)) {
    gai_suspend(waitList, 1, &left);  // signals may wake it early
    state = gai_error(&lookup->request);
  }

  if (state == EAI_INPROGRESS) {
    const int cancelled = gai_cancel(&lookup->request);
    if (cancelled == EAI_NOTCANCELED) {
      // Running in the resolver's thread: the block must outlive it.
      lookup->next = abandoned;
      abandoned = lookup;
      return TAV_MSG_RESOLVE_TIMEOUT;
    }
    if (cancelled == EAI_CANCELED) {
      release(lookup);
      return TAV_MSG_RESOLVE_TIMEOUT;
    }
    state = gai_error(&lookup->request);  // finished in the meantime
  }

  uint32_t result = TAV_MSG_RESOLVE_FAILED;
  const struct addrinfo* info = lookup->request.ar_result;
  if (state == 0 && info != nullptr && info->ai_canonname != nullptr &&
      info->ai_canonname[0] != 0) {
    result = 0;
    if (!resolved.set(info->ai_canonname)) result = TAV_MSG_NO_MEMORY;
  }
  release(lookup);
  return result;
}
