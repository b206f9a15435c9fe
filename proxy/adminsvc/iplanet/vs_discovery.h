// Finding a virtual server among the server instances of an install
// directory.
//
// Every entry of the install directory ("." and ".." too) is tried, in
// directory order, as a server instance whose configuration is
// <entry>/config/server.xml. Each such file is read by the reader of its
// layout (virtual_server.h):
//   - version 7, a file whose root element is <server>: server_xml_v7.h;
//   - 6.x, any other file: the line rules of server_xml_v6.h.
// A file in which its reader finds nothing of its layout is of an unknown
// layout; one that is not well-formed XML is reported and passed over.
//
// Which virtual server answers the requested name:
//   1. one whose name (6.x: id) is the requested name, from the first
//      instance that defines one (6.x: inside a class that names an object
//      file; the walk stops there);
//   2. when no instance has one: the first virtual server, in directory and
//      then file order, one of whose host names matches it (version 7).
// A name wins over a host name anywhere: an instance read early with a
// catch-all host "*" does not hide a server of that name read later.
#ifndef PROXY_ADMINSVC_IPLANET_VS_DISCOVERY_H
#define PROXY_ADMINSVC_IPLANET_VS_DISCOVERY_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "virtual_server.h"

// 0 with `object_file` set to the path of the chosen server's object file
// and `document_root` to its document root. An entry without
// config/server.xml is passed over in silence; one whose file cannot be
// opened or is not a regular file is reported (0x35e1e0e9 with the reason,
// on the run's channel) and passed over too. Otherwise a code, both strings
// unchanged: the install-directory lookup's own code; TAV_MSG_NOT_FOUND
// when the install directory cannot be opened (0x35e1e0e7 on the run's
// channel) or no instance defines the server with an object file and a
// document root (0x35e1e19e on the run's channel, naming the instances
// read and the layout of each); TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_locate_config_details(const char* server_name,
                                                 TavLCPString* object_file,
                                                 TavLCPString* document_root);

// The choice among the virtual servers the readers hand on (rules 1 and 2
// above), as their visitor.
class TavVsSelection {
 public:
  explicit TavVsSelection(const char* wanted) : wanted_(wanted) {}
  TavVsSelection(const TavVsSelection&) = delete;
  TavVsSelection& operator=(const TavVsSelection&) = delete;

  TavVsVisitor visitor();
  // Before each file: what one file prefers says nothing about the next.
  void beginFile() { fileBest_ = TavVsMatch::kNone; }

  // A server of the requested name was taken: no later file can change the
  // answer.
  bool settled() const { return named_; }
  bool found() const { return named_ || hosted_; }
  const TavLCPString& documentRoot() const { return documentRoot_; }
  const TavLCPString& objectFile() const { return objectFile_; }

 private:
  static bool consider(void* self, const TavVirtualServer& server);
  static uint32_t take(void* self, const TavVirtualServer& server,
                       bool* stop);

  const char* wanted_;
  TavVsMatch fileBest_ = TavVsMatch::kNone;
  bool named_ = false;
  bool hosted_ = false;
  TavLCPString documentRoot_;
  TavLCPString objectFile_;
};

#endif  // PROXY_ADMINSVC_IPLANET_VS_DISCOVERY_H
