// tav_apache_ls from httpd.conf to mapped path: both passes over any
// content, the choice of the requested server, the listing-path check, the
// alias lines (as checked XML) and the mapping.
#include <string.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/tav_messages.h>

#include "alias_mapping.h"
#include "config_discovery.h"
#include "fuzz_support.h"
#include "tav_path_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  FuzzedDataProvider input(data, size);
  const std::string requested = input.ConsumeRandomLengthString(64);
  const std::string listing = input.ConsumeRandomLengthString(128);
  file.write(input.ConsumeRemainingBytesAsString());

  TavAliasTable aliases;
  FUZZ_CHECK(aliases.init(31, true) == 0, "table");
  TavLCPString documentRoot;
  TavLCPString configPath(file.path());
  const uint32_t rc =
      locateServer(configPath, requested.c_str(), documentRoot, aliases);
  if (rc != 0) {
    FUZZ_CHECK(rc == TAV_MSG_NOT_FOUND || rc == TAV_MSG_NO_MEMORY,
               "unexpected code " + std::to_string(rc));
    return 0;
  }
  if (tav_check_listing_path(listing.c_str(), documentRoot.getData()) != 0)
    return 0;
  FUZZ_CHECK(
      tav_apache_list_aliases(documentRoot, aliases, listing.c_str()) == 0,
      "alias lines");
  TavLCPString mapped;
  FUZZ_CHECK(mapped.set(listing.c_str()), "copy");
  FUZZ_CHECK(tav_apache_alias_mapping(documentRoot, aliases, &mapped) == 0,
             "mapping");
  // Either unmapped, or the directory of an alias followed by the rest.
  if (strcmp(mapped.getData(), listing.c_str()) != 0) {
    bool fromAlias = false;
    for (TavAliasTable::Iterator it = aliases.begin(); it != aliases.end();
         it++) {
      const TavLCPString* dir = it.value();
      if (strncmp(mapped.getData(), dir->getData(), dir->getLen()) == 0)
        fromAlias = true;
    }
    FUZZ_CHECK(fromAlias, std::string("mapped to ") + mapped.getData());
  }
  return 0;
}
