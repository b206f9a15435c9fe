// tav_apache_ls <listing path> <server name> [<log file>] [-d]
// tav_apache_ls --help | --version
//
// Lists what the Apache server <server name> presents at <listing path>, a
// path inside its document root: its aliases that lie directly under that
// directory, then the directory's entries (with -d: the entry itself), one
// XML line each. Exit status 0, 1 for a usage error, else a message code.
#include <stdint.h>

#include <kzsvc/tav_messages.h>

#include "alias_mapping.h"
#include "config_discovery.h"
#include "tav_listing.h"
#include "tav_path_check.h"
#include "tav_startup.h"

namespace {

const TavToolInfo kTool = {
    "tav_apache_ls",
    "Lists what the Apache server <server-name> presents at <listing-path>:\n"
    "the aliases directly under that directory, then its entries (with -d:\n"
    "the entry itself), one XML line each on standard output.\n",
    "  <listing-path>  a path inside the server's document root, without "
    "\"..\"\n"
    "  <server-name>   the host name of a virtual host or of the main server,\n"
    "                  with :port unless the port is 80, 443 or unset\n",
    "Reads <prefix>/etc/quorvel.conf for install-dir, then\n"
    "<install-dir>/httpd.conf.\n",
    // Reports to the log; reads entries through the support library.
    {TavReportChannel::kLog, TavEntryReader::kFileProperties}};

uint32_t listing(const TavStartup& startup, const TavLCPString& documentRoot,
                 TavAliasTable& aliases) {
  if (startup.listContents) {
    const uint32_t rc =
        tav_apache_list_aliases(documentRoot, aliases, startup.listingPath);
    if (rc != 0) return rc;
  }
  TavLCPString mappedPath;
  if (!mappedPath.set(startup.listingPath)) return TAV_MSG_NO_MEMORY;
  const uint32_t rc =
      tav_apache_alias_mapping(documentRoot, aliases, &mappedPath);
  if (rc != 0) return rc;
  if (startup.listContents)
    return tav_apache_display_directory(mappedPath.getData());
  return tav_apache_display_file(mappedPath.getData(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  TavStartup startup;
  const int answered = tav_tool_startup(argc, argv, kTool, &startup);
  if (answered != TAV_STARTUP_RUN) return answered;

  TavAliasTable aliases;
  uint32_t rc = aliases.init(31, true);
  if (rc != 0) return static_cast<int>(rc);
  TavLCPString documentRoot;
  rc = tav_apache_locate_config_details(startup.serverName, documentRoot,
                                        aliases);
  if (rc != 0) return static_cast<int>(rc);
  // Within the document root on a component boundary, and no ".." that
  // could climb out of it again.
  rc = tav_check_listing_path(startup.listingPath, documentRoot);
  if (rc != 0) return static_cast<int>(rc);

  // Alias lines already printed stay when the listing then fails, and they
  // too must reach the reader.
  return static_cast<int>(
      tav_finish_output(listing(startup, documentRoot, aliases)));
}
