// The pfx2dir mappings of a virtual server's object file.
//
// A line
//   NameTrans fn="pfx2dir" from="/cgi-bin" dir="/opt/cgi"
// serves the URL prefix /cgi-bin from /opt/cgi. For a listing this means
// two things: a prefix that names a directory directly below the listed URL
// directory shows up there as a directory line (it exists only through the
// mapping), and a listing path under a prefix is listed from the mapped
// directory instead. The first mapping in file order that takes the path
// decides; when none does, the listing path itself is listed.
//
// Kept on purpose, like the server.xml line rules: a mapping line begins
// with "NameTrans " in that letter case at the very start of the line, and
// its "fn=", "from=" and "dir=" are found as text, not parsed as the
// directive's parameters ("dir=" also at the end of a longer name). As in
// the Apache tool, a real entry named like a prefix is listed as well.
#ifndef PROXY_ADMINSVC_IPLANET_OBJECT_FILE_H
#define PROXY_ADMINSVC_IPLANET_OBJECT_FILE_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "tav_web_space.h"

// An object file, for the pipeline of tav_web_space.h.
struct TavObjectFile {
  const char* serverName;  // names the server in a message
  const char* path;
};

// Its pfx2dir mappings, in file order, each with the line it was read
// from. The file is read anew at every walk, and no further than the
// visitor needs. One that cannot be opened or read is reported
// (0x35e1e0e4 with the server name, the path and why) and gives the run's
// result for that (tav_line_reader.h): TAV_MSG_NOT_FOUND, or
// TAV_MSG_NO_MEMORY. `file` must outlive every walk.
TavMappingSource tav_object_file_mappings(TavObjectFile* file);

// The web space of a virtual server whose mappings are those of
// `objectFile`: the first mapping in file order that takes the URL path
// decides, and a document root's final "/" also starts the URL path. A
// null `objectFile` gives the rules without mappings to walk.
TavWebSpace tav_object_file_web_space(const char* documentRoot,
                                      TavObjectFile* objectFile);

// The mapping of one object-file line (whole, without its ending): both
// values set when the line is a NameTrans line with fn pfx2dir, each left
// empty when its key is missing or its value is not closed. 0, or
// TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_read_pfx2dir_line(const char* line,
                                             TavLCPString* from,
                                             TavLCPString* dir);

#endif  // PROXY_ADMINSVC_IPLANET_OBJECT_FILE_H
