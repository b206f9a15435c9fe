// The configuration reader of tav_iplanet_ls (see tav_tool.h): the
// requested virtual server of an install directory's instances, as the
// listing needs it, and the reports of --servers.
#ifndef PROXY_ADMINSVC_IPLANET_IPLANET_READER_H
#define PROXY_ADMINSVC_IPLANET_IPLANET_READER_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "object_file.h"
#include "tav_web_space.h"
#include "vs_discovery.h"

class TavIplanetReader {
 public:
  // tav_choose_virtual_server and tav_choose_document_root: the object
  // file and the document root of the virtual server `serverName`, and
  // where it is defined. 0, or the code it failed with.
  [[nodiscard]] uint32_t read(const char* serverName);
  // The object file's mappings, read only once the listing path has been
  // admitted.
  TavWebSpace webSpace();

  // Every virtual server of every instance (iplanet_servers.h).
  [[nodiscard]] uint32_t reportServers();
  // read(), then the server chosen: its name, hosts, instance and layout,
  // where it is defined, and what webSpace() gives.
  [[nodiscard]] uint32_t reportChoice(const char* serverName);

  // What read() chose.
  const TavVsSelection& selection() const { return selection_; }

 private:
  TavVsSelection selection_;
  TavObjectFile objectFile_ = {nullptr, nullptr};
};

#endif  // PROXY_ADMINSVC_IPLANET_IPLANET_READER_H
