// The report of --servers for tav_iplanet_ls: every virtual server of every
// instance under the install directory, as the listing's walk reads them
// (vs_discovery.h), each with what a listing of it would use.
#ifndef PROXY_ADMINSVC_IPLANET_IPLANET_SERVERS_H
#define PROXY_ADMINSVC_IPLANET_IPLANET_SERVERS_H

#include <stdint.h>

// Prints, on standard output, each instance (its entry, its server.xml and
// the layout it is read in) and under it each virtual server in file order:
// its name, hosts, document root, object file and pfx2dir prefixes, each
// prefix with its line. The walk and the readers are the listing's; every
// server is taken as the requested one would be. An object file that
// cannot be read is reported by its walk and shown as such; the report goes
// on. 0; the install directory's failure (reported); TAV_MSG_NOT_FOUND when
// no instance was read (TAV_MSG_NO_INSTANCE on the run's channel, naming
// the server.xml files that could not be read); TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_iplanet_report_servers();

// The "hosts" line of a virtual server, from a host list as
// TavVirtualServer has it; nothing for a null or empty list.
void tav_iplanet_report_hosts(const char* hosts, int depth = 1);

#endif  // PROXY_ADMINSVC_IPLANET_IPLANET_SERVERS_H
