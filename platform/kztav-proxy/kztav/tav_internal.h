// Library-private helpers, exposed so that the library's own tests can
// reach them. Not part of the contract in <kztav/kztav_proxy.h>.
#ifndef KZTAV_SRC_TAV_INTERNAL_H
#define KZTAV_SRC_TAV_INTERNAL_H

// "<prefix>/<sub>/" for the canonical absolute path `exe` of an executable,
// the prefix being the parent of the directory that holds it ("/" when that
// directory is "/" or lies directly under it). A malloc'd text, or null when
// `exe` is not absolute or memory runs out.
char* tavInstallSubdirectory(const char* exe, const char* sub);

// Locates the install tree anew from the link `executable_link` in place of
// /proc/self/exe (null: /proc/self/exe again), as tav_get_path does once.
// Lets tests take the way of a process whose executable cannot be located.
void tavLocateInstallTreeForTesting(const char* executable_link);

// How many conversion descriptors the converter has opened in this process.
// Each code page needs one at most, however many texts are converted.
int tavConverterDescriptorsOpened();

// Host-name resolution made slow on purpose: the caller waits `wait_ms`
// (normally 2000) and the lookup thread idles `delay_ms` before it asks the
// resolver (normally 0). For tests of the bounded wait only.
void tavResolveTimingForTesting(int wait_ms, int delay_ms);
// Lookups whose shared block has not been released yet.
int tavResolveLookupsAlive();

#endif  // KZTAV_SRC_TAV_INTERNAL_H
