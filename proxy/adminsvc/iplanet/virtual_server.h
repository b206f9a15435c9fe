// What a server.xml layout reader hands to whoever asked for a virtual
// server: every virtual server of the file as its definition ends, and the
// full record of each one the asker wants.
//
// Each layout of server.xml has its reader (server_xml_v6.h: the 6.x line
// rules; server_xml_v7.h: version 7, parsed as XML). The instance walk
// (vs_discovery.h) decides which one reads a file and passes its visitor;
// selecting the requested server is one such visitor, and a report of every
// server a configuration defines can be another.
#ifndef PROXY_ADMINSVC_IPLANET_VIRTUAL_SERVER_H
#define PROXY_ADMINSVC_IPLANET_VIRTUAL_SERVER_H

#include <stdint.h>
#include <stdio.h>

#include "tav_variables.h"
#include "tav_web_space.h"

// How a virtual server relates to the requested name, the better later.
enum class TavVsMatch {
  kNone,
  kHostPattern,  // one of its hosts matches it as an expression (version 7)
  kHostExact,    // one of its hosts is the name, letter case aside
  kName,         // its name (6.x: its id) is the requested name
};

// One virtual server as a reader hands it on; valid during the call only.
struct TavVirtualServer {
  const char* name;
  TavVsMatch match;
  // Null in `consider`; in `take` the document root server.xml gives it
  // (6.x: its own as written, else its class's; version 7: as written,
  // absolute and clean) and the path of the object file ("" when its 6.x
  // class names none).
  const char* documentRoot;
  const char* objectFile;
  TavOrigin origin;  // server.xml and the line where its definition starts
  // The host names it answers to (version 7), each followed by a NUL, the
  // list ended by an empty one; null where the layout names none (6.x).
  const char* hosts;
  // The server does not serve it (version 7: <enabled>false</enabled>).
  bool disabled = false;

  // In `take` only:
  // Where server.xml writes its document root (line 0: the default).
  TavOrigin rootOrigin = {};
  // The object of its object file that every request starts with.
  const char* defaultObject = "default";
  // Its variables, the start of their chain (tav_variables.h), as the
  // server expands the object file's parameters with them; and how those
  // write references.
  const TavVariableScope* variables = nullptr;
  TavVarSyntax syntax = TavVarSyntax::kIplanet6;
  // The instance's config directory, the server's working directory.
  const char* configDir = nullptr;
};

struct TavVsVisitor {
  const char* wanted;  // the requested name; null: none (a report)
  // Every virtual server of a file, in file order, as its definition ends.
  // True when the visitor wants the full record of this one: `take` follows
  // for it, at once or when the file has been read to its end (a version 7
  // document root may use variables defined further down). A reader keeps
  // only the last one wanted, so wanting one gives up an earlier one of the
  // same file that has not been taken yet; unless `every` is set.
  bool (*consider)(void* context, const TavVirtualServer& server);
  // The full record. Returns 0 or a code that ends the walk; sets *stop to
  // read the file no further.
  uint32_t (*take)(void* context, const TavVirtualServer& server, bool* stop);
  void* context;
  // The visitor wants the full record of each server it considers, each
  // taken before the next is considered (a report of every server). A
  // reader whose records need the whole file may read it twice for that
  // (version 7: the variables first), rather than hold every record.
  bool every = false;
};

// One instance's server.xml, open at its start, as the walk hands it to a
// layout reader.
struct TavServerXml {
  const char* path;       // <install dir>/<entry>/config/server.xml
  const char* configDir;  // <install dir>/<entry>/config, the server's
                          // working directory
  FILE* file;
};

// What a reader found out about a file, beyond the servers it handed on.
enum class TavServerXmlVerdict {
  kRead,        // it holds the layout's elements
  kUnknown,     // none of them: not a layout the program reads
  kMalformed,   // not well-formed: reported, nothing of it used
  kUnreadable,  // its reading failed for a reason of its own
                // (tav_line_reader.h): reported, nothing of it used
  kDeclined,    // not this reader's layout: nothing handed on or reported,
                // for the next reader to read from the start
};

// The signature of a layout reader: reads `file` to its end (or until the
// visitor stops it, or until it sees that the file is not of its layout)
// and sets *verdict. Returns 0, TAV_MSG_NO_MEMORY, a code of the visitor,
// or the failure of a read that failed for want of resources (reported).
using TavServerXmlReader = uint32_t (*)(const TavServerXml& file,
                                        const TavVsVisitor& visitor,
                                        TavServerXmlVerdict* verdict);

#endif  // PROXY_ADMINSVC_IPLANET_VIRTUAL_SERVER_H
