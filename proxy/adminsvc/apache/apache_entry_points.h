// The operations tav_apache_ls is known by that its own run does not call:
// each a thin wrapper over the path the program runs (the scan of
// config_discovery.h, the web space of alias_mapping.h and the pipeline of
// tav_web_space.h), for callers that drive one step on its own.
#ifndef PROXY_ADMINSVC_APACHE_APACHE_ENTRY_POINTS_H
#define PROXY_ADMINSVC_APACHE_APACHE_ENTRY_POINTS_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "alias_mapping.h"
#include "config_source.h"

// The main server of `config` as the scan sees it once everything is read
// (TavApacheMainServer): its document root (resolved) as the files set it
// (the built-in one a choice falls back on is not theirs), its server name
// (else the machine's host name) and its port. Each output is changed only
// when a value is found. Returns 0; the failure of a file that cannot be
// read (reported); TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t gatherServerDetails(const TavApacheConfig& config,
                                           TavLCPString& documentRoot,
                                           TavLCPString& serverName,
                                           TavLCPString& port);

// Prints one directory line for every alias whose prefix lies directly under
// the URL path (the listing path after the document root, a final "/"
// ignored), whether or not its directory exists, in the table's order: the
// lines a listing of `listingPath` prints before the directory's entries.
// `listingPath` must begin with `documentRoot`. Returns 0, or
// TAV_MSG_NO_MEMORY when a long name cannot be held.
[[nodiscard]] uint32_t tav_apache_list_aliases(const TavLCPString& documentRoot,
                                               TavAliasTable& aliases,
                                               const char* listingPath);

// Replaces, in `mappedPath` (the listing path on entry), the longest alias
// prefix that the URL path begins with on a component boundary by the
// alias's directory, as a listing maps it; case counts; among equal
// prefixes the first in the table's order wins. Leaves the path alone when
// no alias applies. Returns 0, or TAV_MSG_NO_MEMORY (path unchanged) when
// the new path cannot be held.
[[nodiscard]] uint32_t tav_apache_alias_mapping(
    const TavLCPString& documentRoot, TavAliasTable& aliases,
    TavLCPString* mappedPath);

#endif  // PROXY_ADMINSVC_APACHE_APACHE_ENTRY_POINTS_H
