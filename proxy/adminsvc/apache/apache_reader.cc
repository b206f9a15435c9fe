#include "apache_reader.h"

#include "alias_mapping.h"

uint32_t TavApacheReader::read(const char* requested) {
  const uint32_t rc = aliases_.init(kTavAliasBuckets, true);
  if (rc != 0) return rc;
  return tav_apache_locate_config_details(requested, documentRoot_, aliases_);
}

TavWebSpace TavApacheReader::webSpace() {
  return {documentRoot_.getData(), TavRootSlash::kPartOfRoot,
          TavPrefixMatch::kLongest, tav_alias_mappings(aliases_)};
}
