// Reads httpd.conf for the server a caller names: its document root and the
// Alias mappings that apply to it.
#ifndef PROXY_ADMINSVC_APACHE_CONFIG_DISCOVERY_H
#define PROXY_ADMINSVC_APACHE_CONFIG_DISCOVERY_H

#include <stdint.h>

#include <kztav/tav_alloc.h>
#include <quorvel/tav_hash_table.h>
#include <quorvel/tav_string.h>

// URL prefix -> directory, both without one final "/". Equal prefixes are
// filed twice; the table owns its strings.
typedef TavHashTable<TavLCPString, TavLCPString> TavAliasTable;

// Buckets of an alias table. A prime, so that hashes spread; the order in
// which aliases are listed and matched follows from it.
constexpr unsigned kTavAliasBuckets = 31;

// Finds <install-dir>/httpd.conf through quorvel.conf and chooses the server
// `requested` designates (see locateServer). `aliases` must have been
// initialised, owning its entries.
[[nodiscard]] uint32_t tav_apache_locate_config_details(
    const char* requested, TavLCPString& documentRoot, TavAliasTable& aliases);

// The work of tav_apache_locate_config_details once the file is known.
//
// A <VirtualHost> section is the requested server when the last line of it
// that names a host (its <VirtualHost> line, a ServerName inside it), taken
// with the latest port seen in the section, satisfies compareVHostNames.
// Every matching section, once closed, hands over its DocumentRoot (the main
// one when it has none) and its aliases; a section left open at the end of
// the file counts for nothing. When no matching section gave a document
// root, the main server is tried: its name after tav_resolve_server_name
// and its port as the first pass collected them. Alias lines outside every
// section apply to whichever server is chosen.
//
// Kept on purpose: the last matching section decides the document root,
// while the aliases of every matching section apply.
//
// Returns 0 with `documentRoot` set; TAV_MSG_NOT_FOUND when the file cannot
// be opened or nothing matches (logged); TAV_MSG_NO_MEMORY when an alias
// cannot be created or filed, rather than go on with part of the table.
// On failure `aliases` may hold entries; the caller discards it.
// `allocator` is where the alias strings and the per-section table come
// from (null: the C library heap).
[[nodiscard]] uint32_t locateServer(const TavLCPString& configPath,
                                    const char* requested,
                                    TavLCPString& documentRoot,
                                    TavAliasTable& aliases,
                                    TavAllocator* allocator = nullptr);

#endif  // PROXY_ADMINSVC_APACHE_CONFIG_DISCOVERY_H
