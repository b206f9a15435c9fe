// Library-private helpers, exposed so that the library's own tests (and
// those of the layers built on it) can reach them. Not part of the
// contract in <kztav/kztav_proxy.h>.
#ifndef KZTAV_SRC_TAV_INTERNAL_H
#define KZTAV_SRC_TAV_INTERNAL_H

class TavAllocator;

// "<prefix>/<sub>/" for the canonical absolute path `exe` of an executable,
// the prefix being the parent of the directory that holds it ("/" when that
// directory is "/" or lies directly under it). A block of `allocator` (null:
// the C library heap), or null when `exe` is not absolute or memory runs
// out.
char* tavInstallSubdirectory(const char* exe, const char* sub,
                             TavAllocator* allocator = nullptr);

// Locates the install tree anew from the link `executable_link` in place of
// /proc/self/exe (null: /proc/self/exe again), as tav_locate_install_tree
// does once, with the blocks it needs from `allocator` (null: the heap; it
// must live until the tree is located anew). Lets tests take the way of a
// process whose executable cannot be located, or runs out of memory.
void tavLocateInstallTreeForTesting(const char* executable_link,
                                    TavAllocator* allocator = nullptr);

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
