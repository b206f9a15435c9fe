// Which server of httpd.conf a requested name designates: the details of
// the main server (everything outside <VirtualHost> sections) and the rule
// by which a configured host name and port are compared with a request.
#ifndef PROXY_ADMINSVC_APACHE_VHOST_SELECT_H
#define PROXY_ADMINSVC_APACHE_VHOST_SELECT_H

#include <stdint.h>

#include <quorvel/tav_string.h>

// One pass over `configPath` that collects the main server's document root,
// server name and port from the lines outside every <VirtualHost> section;
// the last line that yields a value wins. The port comes from a ServerName
// with a port or from a line holding "Port" (as written, case-sensitive)
// followed by a number. Without a server name the machine's host name
// stands in. Each output is changed only when a value is found.
// Returns 0; TAV_MSG_NOT_FOUND after logging TAV_MSG_CONFIG_OPEN when the
// file cannot be opened; TAV_MSG_NO_MEMORY when a line or a value cannot be
// held.
[[nodiscard]] uint32_t gatherServerDetails(const TavLCPString& configPath,
                                           TavLCPString& documentRoot,
                                           TavLCPString& serverName,
                                           TavLCPString& port);

// True when `name` with `port` is the server `requested` asks for: the bare
// name when the port is empty, "80" or "443", else name ":" port, spelled
// as configured. Letter case counts.
bool compareVHostNames(const char* name, const TavLCPString& port,
                       const char* requested);

// False when no name at all could satisfy compareVHostNames with `port` and
// `requested`: the port is one that is spelled out and `requested` does not
// end with ":" and that port. Spares a name lookup whose answer cannot
// matter.
bool portAdmitsRequest(const TavLCPString& port, const char* requested);

#endif  // PROXY_ADMINSVC_APACHE_VHOST_SELECT_H
