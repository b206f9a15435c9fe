// tav_iplanet_ls LISTING-PATH VIRTUAL-SERVER [LOG-FILE] [-d]
// tav_iplanet_ls --help | --version
//
// Lists one path of an iPlanet virtual server's web space as the server
// presents it, with the directories that its pfx2dir mappings add, one XML
// line per entry. The exit status is 0, 1 for a usage error, or the low
// byte of a message code (2: not found, refused or unreadable; 12: out of
// memory).
#include "iplanet_reader.h"
#include "tav_tool.h"

namespace {

const TavToolInfo kTool = {
    "tav_iplanet_ls",
    "Lists what the iPlanet virtual server <server-name> presents at\n"
    "<listing-path>: the pfx2dir prefixes directly under that directory,\n"
    "then its entries (with -d: the entry itself), one XML line each on\n"
    "standard output.\n",
    "  <listing-path>  a path inside the virtual server's document root,\n"
    "                  without \"..\"\n"
    "  <server-name>   the id of a virtual server\n",
    "Reads <prefix>/etc/quorvel.conf for install-dir, then the\n"
    "config/server.xml of each instance under it, then the object file of\n"
    "the virtual server's class.\n",
    // Reports to its caller on standard error, not to the log; reads
    // entries with stat.
    {TavReportChannel::kStandardError, TavEntryReader::kStat}};

}  // namespace

int main(int argc, char** argv) {
  return tav_tool_main<TavIplanetReader>(argc, argv, kTool);
}
