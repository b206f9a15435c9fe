// tav_iplanet_ls LISTING-PATH VIRTUAL-SERVER [LOG-FILE] [-d]
//
// Lists one path of an iPlanet virtual server's web space as the server
// presents it, with the directories that its pfx2dir mappings add, one XML
// line per entry. The exit status is 0, 1 for a usage error, or the low
// byte of a message code (2: not found, refused or unreadable; 12: out of
// memory).
#include <stdio.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>

#include "object_file.h"
#include "tav_path_check.h"
#include "tav_startup.h"
#include "vs_discovery.h"

namespace {

// This tool reports to its caller on standard error, not to the log.
void reportUsage(const char* program) {
  kz_fprintf(stderr, TAV_MSG_USAGE, program);
}

}  // namespace

int main(int argc, char** argv) {
  TavStartup startup;
  const int usage = tav_tool_startup(argc, argv, reportUsage, &startup);
  if (usage != 0) return usage;

  TavLCPString objectFile;
  TavLCPString documentRoot;
  uint32_t rc = tav_locate_config_details(startup.serverName, &objectFile,
                                          &documentRoot);
  if (rc != 0) return static_cast<int>(rc);
  // Only paths inside the virtual server's own web space are listed.
  rc = tav_check_listing_path(startup.listingPath, documentRoot);
  if (rc != 0) return static_cast<int>(rc);
  rc = tav_process_object_file(startup.serverName, objectFile.getData(),
                               documentRoot.getData(), startup.listingPath,
                               startup.listContents);
  return static_cast<int>(tav_finish_output(rc));
}
