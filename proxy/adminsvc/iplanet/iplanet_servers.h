// The report of --servers for tav_iplanet_ls: every virtual server of every
// instance under the install directory, as the listing's walk reads them
// (vs_discovery.h), each with what a listing of it would use.
#ifndef PROXY_ADMINSVC_IPLANET_IPLANET_SERVERS_H
#define PROXY_ADMINSVC_IPLANET_IPLANET_SERVERS_H

#include <stdint.h>

#include "object_file.h"

// Prints, on standard output, each instance (its entry, its server.xml and
// the layout it is read in) and under it each virtual server in file order:
// its name, hosts, object file, and what the object file gives a listing
// of it (tav_iplanet_report_object_file). The walk and the readers are the
// listing's; every server is taken as the requested one would be. An
// object file that cannot be read is reported by its walk and shown as
// such; the report goes on. Of an object file that servers of one class
// share, what is wrong in its lines is told once, and, when its lines use
// no variable (so they give each server the same), its prefixes are shown
// once. 0; the install directory's failure (reported); TAV_MSG_NOT_FOUND
// when no instance was read (TAV_MSG_NO_INSTANCE on the run's channel,
// naming the server.xml files that could not be read); TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_iplanet_report_servers();

// The "hosts" line of a virtual server, from a host list as
// TavVirtualServer has it; nothing for a null or empty list.
void tav_iplanet_report_hosts(const char* hosts, int depth = 1);

// The lines of what the object file `file` gives a listing, at `depth`
// levels of indentation:
//   document root  the root of its document-root line that ends the
//                  NameTrans walk, else `serverXmlRoot` ("none" when
//                  empty), each with where it is written
//   prefix         each reachable pfx2dir line, in walk order
//   not reached    each pfx2dir line no request reaches, and why: after
//                  the document-root line, or not in the default object
//   other root     each other document-root line, and why it gives no root
// each followed by a note of the variables it expands, and of a condition
// (<If>, <Client>) it stands in. `records`: what the reading tells of the
// file's lines (object_file.h). When `usesVariables` is given, it tells
// whether any of the lines' parameters holds a "$" (what the file gives
// then depends on the virtual server). 0, or the walk's code (a file that
// cannot be read has been reported).
[[nodiscard]] uint32_t tav_iplanet_report_object_file(
    const TavObjectFile& file, const char* serverXmlRoot,
    TavOrigin serverXmlOrigin, unsigned records, int depth,
    bool* usesVariables = nullptr);

#endif  // PROXY_ADMINSVC_IPLANET_IPLANET_SERVERS_H
