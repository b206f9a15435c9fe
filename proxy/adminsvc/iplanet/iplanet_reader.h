// The configuration reader of tav_iplanet_ls (see tav_tool.h): the
// requested virtual server of an install directory's instances, as the
// listing needs it.
#ifndef PROXY_ADMINSVC_IPLANET_IPLANET_READER_H
#define PROXY_ADMINSVC_IPLANET_IPLANET_READER_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "object_file.h"
#include "tav_web_space.h"

class TavIplanetReader {
 public:
  // tav_locate_config_details: the object file and the document root of
  // the virtual server `serverName`. 0, or the code it failed with.
  [[nodiscard]] uint32_t read(const char* serverName);
  // The object file's mappings, read only once the listing path has been
  // admitted.
  TavWebSpace webSpace();

 private:
  TavLCPString objectFilePath_;
  TavLCPString documentRoot_;
  TavObjectFile objectFile_ = {nullptr, nullptr};
};

#endif  // PROXY_ADMINSVC_IPLANET_IPLANET_READER_H
