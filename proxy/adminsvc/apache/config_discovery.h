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
#include "vhost_select.h"

// One line of a section that the scan keeps until the section closes.
struct TavSectionItem {
  enum Kind : uint32_t {
    kAddress,      // the host name of the <VirtualHost> line's first address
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
  // The ports its names answer on: those of its <VirtualHost> line, or of
  // a later ServerName that gives one.
  const TavPortSet* ports;
  const TavPortSet* listens;  // the ports of its <VirtualHost> line
  bool named;                 // a name line gave it a name of its own
  const char* documentRoot;   // as written, "" when none (the main one
                              // applies); relative to the last ServerRoot
                              // of the configuration
  TavOrigin documentRootOrigin;
  TavOrigin closed;  // the </VirtualHost> line
  bool matched;      // answers to the requested name by names of its own
  TavOrigin opened;  // the <VirtualHost> line

  const char* text(const TavSectionItem& item) const {
    return texts + item.text;
  }
  // The item of the last line that names the section (its name of its
  // own), or null.
  const TavSectionItem* name() const {
    const TavSectionItem* last = nullptr;
    for (size_t i = 0; i < itemCount; ++i) {
      if (items[i].kind == TavSectionItem::kAddress ||
          items[i].kind == TavSectionItem::kServerName) {
        last = &items[i];
      }
    }
    return last;
  }
};

// The main server, once the whole configuration has been read; valid
// during the call it is handed to.
struct TavApacheMainServer {
  const TavApacheConfigSource* source;  // the files read, the last ServerRoot
  const char* name;          // its ServerName, else the machine's host name
  TavOrigin nameOrigin;      // file null: the machine's host name
  const char* port;          // "" when none
  const char* documentRoot;  // resolved
  TavOrigin documentRootOrigin;
  bool documentRootBuiltIn;  // no line gave it: the server's built-in one
};

// Which server a scan chose for the requested name, and why.
struct TavApacheChoice {
  enum How {
    kOwnName,      // a section, by a name of its own
    kMainName,     // a section without a name of its own, which answers to
                   // the main server's name
    kFirstOnPort,  // the first section listening on the port, which serves
                   // the main server's name there
    kMainServer,   // no section listens on the port: the main server
  };
  How how;
  TavOrigin opened;              // the section's <VirtualHost> line
  const char* documentRoot;      // resolved
  TavOrigin documentRootOrigin;  // file null: the main server's built-in
  bool documentRootBuiltIn;
  unsigned answering;  // sections that answer to the name by their own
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
  // The server chosen, when one is.
  uint32_t (*chosen)(void* context, const TavApacheChoice& choice);
};

// Reads the configuration through with no name requested, for what the
// main server is once everything is read: `mainServer` is called with it.
// 0; the code `mainServer` returned; the failure that ended the reading.
[[nodiscard]] uint32_t tav_apache_read_main_server(
    const TavApacheConfig& config,
    uint32_t (*mainServer)(void* context, const TavApacheMainServer& main),
    void* context);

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
// Who answers a name, as Apache 2.4 answers it (vhost_select.h for the
// comparisons: host names in any letter case, ports as written):
//   - A <VirtualHost> section answers by names of its own: the host name of
//     the last line of it that names a host (its <VirtualHost> line's first
//     address, a ServerName inside it), taken with the ports its names
//     answer on at the end of the section, or a name of one of its
//     ServerAlias lines, taken with the ports seen up to that line. A
//     ServerAlias line names hosts; it files no alias.
//   - A section that no line gives a name of its own answers to the main
//     server's name (its ServerName, else the machine's host name), on its
//     own ports.
//   - When several sections answer to the name, the first in file order
//     serves it.
//   - On a port some section listens on (the port the request spells, or
//     80 and 443 for a bare name; an address without a port, or "*",
//     listens on every port) the main server never answers: its name, when
//     no section answers to it there, is served by the first section
//     listening there. The main server answers only on a port no section
//     listens on: matched by its name after tav_resolve_server_name and
//     its port as the first pass collected them, or on any such port when
//     it has none.
//   - A name nothing answers to is not found: there is no default server
//     for names that no section and the main server have.
// A section left open at the end counts for nothing. The server chosen
// gives its DocumentRoot (a section without one the main server's final
// one, which is the built-in one when no line sets it) and its own aliases;
// Alias lines outside every section apply to whichever server is chosen,
// after the section's own.
//
// Relative directories (document roots, alias directories) are resolved
// against the configuration's last ServerRoot, as Apache resolves them
// once it has read everything.
//
// Returns 0 with `documentRoot` set; TAV_MSG_NOT_FOUND when nothing answers
// to the name (reported with TAV_MSG_NO_VHOST: the requested name, the
// first names the servers answer to and the files read); the failure of a
// file that cannot be read (TavApacheConfigSource: the main file, or any
// for want of descriptors or memory); TAV_MSG_NO_MEMORY when an alias
// cannot be created or filed, rather than go on with part of the table.
// On failure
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
