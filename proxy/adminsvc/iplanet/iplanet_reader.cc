#include "iplanet_reader.h"

#include "vs_discovery.h"

uint32_t TavIplanetReader::read(const char* serverName) {
  objectFile_.serverName = serverName;
  return tav_locate_config_details(serverName, &objectFilePath_,
                                   &documentRoot_);
}

TavWebSpace TavIplanetReader::webSpace() {
  objectFile_.path = objectFilePath_.getData();
  return tav_object_file_web_space(documentRoot_.getData(), &objectFile_);
}
