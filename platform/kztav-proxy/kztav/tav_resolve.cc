// Canonical host names, with a bound on the wait.
//
// getaddrinfo cannot be interrupted, and a broken resolver can keep it busy
// far longer than a listing may take. The lookup therefore runs in a thread
// of its own, and the caller waits for its answer about two seconds at most.
// When the wait ends first, the thread is left to finish on its own; the
// block that both sides share is released by whichever lets go of it last,
// so nothing is freed while the resolver still uses it and nothing is left
// behind once it is done.
//
// (The C library's asynchronous getaddrinfo_a would do the same, but its
// request pool is released at exit with pointers it never set, which a
// memory checker rightly reports in every program that resolves a name.)
#include <kztav/tav_resolve.h>

#include <errno.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "tav_internal.h"

namespace {

int waitMilliseconds = 2000;
int lookupDelayMilliseconds = 0;  // tests only: a resolver that is slow
std::atomic<int> lookupsAlive{0};

// Shared by the caller and the lookup thread; `mutex` guards the members
// after it.
struct Lookup {
  pthread_mutex_t mutex;
  pthread_cond_t finished;
  int holders;  // the caller and the thread, while each holds on
  int delay;    // milliseconds the thread idles first (tests only)
  bool done;
  int status;       // getaddrinfo's result
  char* canonical;  // copy of the canonical name, or null
  char name[1];     // the host name; the block extends past it
};

void release(Lookup* lookup) {
  pthread_mutex_lock(&lookup->mutex);
  const bool last = --lookup->holders == 0;
  pthread_mutex_unlock(&lookup->mutex);
  if (!last) return;
  pthread_cond_destroy(&lookup->finished);
  pthread_mutex_destroy(&lookup->mutex);
  free(lookup->canonical);
  free(lookup);
  --lookupsAlive;
}

void* runLookup(void* argument) {
  Lookup* lookup = static_cast<Lookup*>(argument);
  if (lookup->delay > 0) usleep(static_cast<useconds_t>(lookup->delay) * 1000);
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_CANONNAME;
  struct addrinfo* info = nullptr;
  const int status = getaddrinfo(lookup->name, nullptr, &hints, &info);
  char* canonical = nullptr;
  if (status == 0 && info != nullptr && info->ai_canonname != nullptr)
    canonical = strdup(info->ai_canonname);
  if (info != nullptr) freeaddrinfo(info);

  pthread_mutex_lock(&lookup->mutex);
  lookup->status = status;
  lookup->canonical = canonical;
  lookup->done = true;
  pthread_cond_signal(&lookup->finished);
  pthread_mutex_unlock(&lookup->mutex);
  release(lookup);
  return nullptr;
}

Lookup* newLookup(const char* name) {
  const size_t length = strlen(name);
  Lookup* lookup = static_cast<Lookup*>(malloc(sizeof(Lookup) + length));
  if (lookup == nullptr) return nullptr;
  pthread_condattr_t attributes;
  bool ready = pthread_condattr_init(&attributes) == 0;
  // The deadline must not move with the wall clock.
  ready = ready &&
          pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
          pthread_cond_init(&lookup->finished, &attributes) == 0;
  pthread_condattr_destroy(&attributes);
  if (!ready) {
    free(lookup);
    return nullptr;
  }
  pthread_mutex_init(&lookup->mutex, nullptr);
  lookup->holders = 2;
  lookup->delay = lookupDelayMilliseconds;
  lookup->done = false;
  lookup->status = EAI_FAIL;
  lookup->canonical = nullptr;
  memcpy(lookup->name, name, length + 1);
  ++lookupsAlive;
  return lookup;
}

// Starts the lookup thread with every signal blocked, so that signals meant
// for the program keep going to its own thread.
bool startThread(pthread_t* thread, Lookup* lookup) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const bool started = pthread_create(thread, nullptr, runLookup, lookup) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

}  // namespace

void tavResolveTimingForTesting(int wait_ms, int delay_ms) {
  waitMilliseconds = wait_ms;
  lookupDelayMilliseconds = delay_ms;
}

int tavResolveLookupsAlive() { return lookupsAlive.load(); }

uint32_t tav_resolve_server_name(const char* name, TavLCPString& resolved) {
  if (name == nullptr || name[0] == 0) return TAV_MSG_RESOLVE_FAILED;
  Lookup* lookup = newLookup(name);
  if (lookup == nullptr) return TAV_MSG_NO_MEMORY;
  pthread_t thread;
  if (!startThread(&thread, lookup)) {
    lookup->holders = 1;  // no thread will let go of it
    release(lookup);
    return TAV_MSG_RESOLVE_FAILED;
  }

  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += waitMilliseconds / 1000;
  deadline.tv_nsec += (waitMilliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  pthread_mutex_lock(&lookup->mutex);
  int waited = 0;
  while (!lookup->done && waited != ETIMEDOUT)
    waited =
        pthread_cond_timedwait(&lookup->finished, &lookup->mutex, &deadline);
  const bool done = lookup->done;
  pthread_mutex_unlock(&lookup->mutex);

  uint32_t result = TAV_MSG_RESOLVE_TIMEOUT;
  if (done) {
    // The thread is past its last use of the lookup's answer; joining it
    // costs a moment and leaves no thread behind.
    pthread_join(thread, nullptr);
    result = TAV_MSG_RESOLVE_FAILED;
    if (lookup->status == 0 && lookup->canonical != nullptr &&
        lookup->canonical[0] != 0) {
      result = 0;
      if (!resolved.set(lookup->canonical)) result = TAV_MSG_NO_MEMORY;
    }
  } else {
    pthread_detach(thread);
  }
  release(lookup);
  return result;
}
