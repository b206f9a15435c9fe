// The operations tav_iplanet_ls is known by that its own run does not call:
// each a thin wrapper over the path the program runs (the instance walk of
// vs_discovery.h, the web space of object_file.h and the pipeline of
// tav_web_space.h), for callers that drive one step on its own.
#ifndef PROXY_ADMINSVC_IPLANET_IPLANET_ENTRY_POINTS_H
#define PROXY_ADMINSVC_IPLANET_IPLANET_ENTRY_POINTS_H

#include <stdint.h>

#include <kztav/tav_alloc.h>
#include <quorvel/tav_string.h>

// A listing's reading of the configuration (iplanet_reader.h) for
// `serverName`: 0 with `objectFile` set to the path of the chosen server's
// object file and `documentRoot` to its document root (its object file's,
// else server.xml's); otherwise its code, both strings unchanged.
[[nodiscard]] uint32_t tav_locate_config_details(const char* serverName,
                                                 TavLCPString* objectFile,
                                                 TavLCPString* documentRoot);

// Reads the object file `objectFile` and lists `listingPath` (a path that
// lies inside `documentRoot`) as a listing does once the path is admitted:
// its contents when `listContents`, else the entry itself. `serverName`
// only names the server in a message. The file is read without a virtual
// server's variables (a parameter that uses one is taken as written) and
// without its instance: relative directories are taken from the object
// file's own directory. Returns 0; TAV_MSG_NOT_FOUND when
// the object file cannot be read (0x35e1e0e4 on the run's channel) or the
// listed path cannot; TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_process_object_file(const char* serverName,
                                               const char* objectFile,
                                               const char* documentRoot,
                                               const char* listingPath,
                                               bool listContents);

// Applies one mapping (`prefix` -> `directory`, both non-empty) as a listing
// offers it. In contents mode prints the directory line the prefix adds
// below the listed directory, if any. When the prefix takes the URL path,
// lists the mapped path, sets *handled to 1 and returns the listing's
// result; otherwise returns 0 with *handled 0.
[[nodiscard]] uint32_t tav_process_pfx2dir_entry(
    const char* documentRoot, const char* listingPath, TavLCPString& prefix,
    TavLCPString& directory, bool listContents, int* handled);

// tav_process_pfx2dir_entry with the mapped path's heap block taken from
// `allocator` (so a test can make it fail).
[[nodiscard]] uint32_t tav_process_pfx2dir_entry_with(
    TavAllocator* allocator, const char* documentRoot, const char* listingPath,
    TavLCPString& prefix, TavLCPString& directory, bool listContents,
    int* handled);

#endif  // PROXY_ADMINSVC_IPLANET_IPLANET_ENTRY_POINTS_H
