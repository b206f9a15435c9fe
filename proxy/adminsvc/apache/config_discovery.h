// Reads an Apache configuration for the server a caller names: its document
// root and the Alias mappings that apply to it.
#ifndef PROXY_ADMINSVC_APACHE_CONFIG_DISCOVERY_H
#define PROXY_ADMINSVC_APACHE_CONFIG_DISCOVERY_H

#include <stdint.h>

#include <kztav/tav_alloc.h>
#include <quorvel/tav_hash_table.h>
#include <quorvel/tav_string.h>

#include "alias_mapping.h"
#include "config_source.h"
#include "directive_parse.h"
#include "tav_text.h"

// One line of a section that the scan keeps until the section closes.
struct TavSectionItem {
  enum Kind : uint32_t {
    kAddress,      // the host name of the <VirtualHost> line
    kServerName,   // the host name of a ServerName line
    kServerAlias,  // one name (or pattern) of a ServerAlias line
    kAlias,        // an Alias line, from its keyword on
  };
  Kind kind;
  uint32_t text;  // offset of the NUL-terminated text
  uint32_t length;
  TavOrigin origin;
};

// One <VirtualHost> section as the scan saw it when the section closed;
// valid during the call it is handed to, like the line the scan is on.
struct TavApacheSection {
  const char* texts;            // what the items' offsets count in
  const TavSectionItem* items;  // in line order
  size_t itemCount;
  const char* port;          // the latest port seen; "" when none
  const char* documentRoot;  // as written, "" when none (the main one
                             // applies); relative to the last ServerRoot
                             // of the configuration
  TavOrigin documentRootOrigin;
  TavOrigin closed;  // the </VirtualHost> line
  bool matched;      // the requested server
  TavOrigin opened;  // the <VirtualHost> line

  const char* text(const TavSectionItem& item) const {
    return texts + item.text;
  }
};

// The main server, once the whole configuration has been read; valid
// during the call it is handed to.
struct TavApacheMainServer {
  const TavApacheConfigSource* source;  // the files read, the last ServerRoot
  const char* name;          // its ServerName, else the machine's host name
  TavOrigin nameOrigin;      // file null: the machine's host name
  const char* port;          // "" when none
  const char* documentRoot;  // resolved; "" when none
  TavOrigin documentRootOrigin;
};

// Watches a scan through the same path that chooses the server: a report
// of every server a configuration defines, or of the one a name selects,
// is a sink. Each member may be null. A code other than 0 ends the scan
// with it.
struct TavApacheSectionSink {
  // Every section as it closes, matching or not.
  uint32_t (*section)(void* context, const TavApacheSection& section);
  void* context;
  // Every alias as it is filed into the caller's table, with the line it
  // came from: those outside the sections as they are read, a matching
  // section's as it is handed over. Its strings are the table's entry
  // (a relative directory is resolved in place once the scan ends).
  uint32_t (*alias)(void* context, const TavLCPString* prefix,
                    const TavLCPString* directory, TavOrigin origin);
  // The main server, when the scan has ended and before the choice.
  uint32_t (*mainServer)(void* context, const TavApacheMainServer& main);
  // Once the choice is made, when the server that answers to the name (the
  // last matching section, or the main server) has no document root, and
  // the main server none to lend it: why the request fails. (Null unless
  // set, so that a sink that does not watch for it need not name it.)
  uint32_t (*rootless)(void* context) = nullptr;
};

// Finds the main file through quorvel.conf: the first of
// <install-dir>/httpd.conf, <install-dir>/apache2.conf and
// <install-dir>/conf/httpd.conf that exists, with the install directory as
// its server root. 0 with `mainFile` and `installDir` set; the install
// directory lookup's own code; TAV_MSG_NOT_FOUND when none is there, after
// reporting that the first cannot be opened (TAV_MSG_CONFIG_OPEN) and then
// TAV_MSG_NO_APACHE_CONFIG naming all three; TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_apache_find_config(TavLCPString* installDir,
                                              TavLCPString* mainFile);

// Finds the configuration (tav_apache_find_config), then chooses the
// server `requested` designates (see tav_apache_locate_server). `aliases`
// must have been initialised, owning its entries. `sink`, when given,
// watches.
[[nodiscard]] uint32_t tav_apache_locate_config_details(
    const char* requested, TavLCPString& documentRoot, TavAliasTable& aliases,
    const TavApacheSectionSink* sink = nullptr);

// The work of tav_apache_locate_config_details once the files are known.
// The configuration is read once, line by line from TavApacheConfigSource;
// each line goes to the two passes, which keep their own state and their
// own keyword order (TavMainServerPass; the section pass here).
//
// A <VirtualHost> section is the requested server when the last line of it
// that names a host (its <VirtualHost> line, a ServerName inside it), taken
// with the latest port seen in the section, satisfies compareVHostNames, or
// when a name of one of its ServerAlias lines, taken with the port seen up
// to that line, satisfies tav_match_vhost_pattern. A ServerAlias line names
// hosts; it files no alias. Every matching section, once closed, hands
// over its DocumentRoot (the main server's final one when it has none) and
// its aliases; a section left open at the end counts for nothing. When no
// matching section gave a document root, the main server is tried: its
// name after tav_resolve_server_name and its port as the first pass
// collected them. Alias lines outside every section apply to whichever
// server is chosen.
//
// Relative directories (document roots, alias directories) are resolved
// against the configuration's last ServerRoot, as Apache resolves them
// once it has read everything.
//
// Kept on purpose: the last matching section decides the document root,
// while the aliases of every matching section apply.
//
// Returns 0 with `documentRoot` set; TAV_MSG_NOT_FOUND when nothing with a
// document root matches (reported with TAV_MSG_NO_VHOST: the requested
// name, the first names the servers answer to and the files read; when
// what matches has no document root, nor has the main server, followed by
// TAV_MSG_NO_DOCUMENT_ROOT, which says so); the failure of a file that
// cannot be read (TavApacheConfigSource: the main file, or any for want of
// descriptors or memory); TAV_MSG_NO_MEMORY when an alias cannot be
// created or filed, rather than go on with part of the table. On failure
// `aliases` may hold entries; the caller discards it. `allocator` is where the
// alias strings and the sections' storage come from (null: the C library heap).
// `sink`, when given, watches (see TavApacheSectionSink). A null `requested`
// names no server: nothing matches, every section is seen, the aliases outside
// the sections are filed, and TAV_MSG_NOT_FOUND comes back unreported.
[[nodiscard]] uint32_t tav_apache_locate_server(
    const TavApacheConfig& config, const char* requested,
    TavLCPString& documentRoot, TavAliasTable& aliases,
    TavAllocator* allocator = nullptr,
    const TavApacheSectionSink* sink = nullptr);

#endif  // PROXY_ADMINSVC_APACHE_CONFIG_DISCOVERY_H
