// tav_iplanet_ls LISTING-PATH VIRTUAL-SERVER [LOG-FILE] [-d]
// tav_iplanet_ls --help | --version
//
// Lists one path of an iPlanet virtual server's web space as the server
// presents it, with the directories that the pfx2dir lines of its object
// file add, one XML line per entry. The exit status is 0, 1 for a usage error,
// or the low byte of a message code (2: not found, refused or unreadable; 12:
// out of memory).
#include "iplanet_reader.h"
#include "tav_tool.h"

namespace {

const TavToolInfo kTool = {
    "tav_iplanet_ls",
    "Lists what the iPlanet virtual server <server-name> presents at\n"
    "<listing-path>: the pfx2dir prefixes directly under that directory,\n"
    "then its entries (with -d: the entry itself), one XML line each on\n"
    "standard output.\n",
    "  <listing-path>  a path inside the virtual server's document root\n"
    "                  (its object file's document-root line, else\n"
    "                  server.xml's), without \"..\"\n"
    "  <server-name>   the name of a virtual server (6.x: its id;\n"
    "                  version 7: its name), or for version 7 one of its\n"
    "                  hosts (a host may be a shell expression such as\n"
    "                  *.example.(com|org), compared without letter case)\n",
    "Reads <prefix>/etc/quorvel.conf for install-dir, then the\n"
    "config/server.xml of each instance under it, then the virtual\n"
    "server's object file (its own, else its class's): the NameTrans lines\n"
    "of its default object, with its variables expanded.\n",
    // Reports to its caller on standard error, not to the log; reads
    // entries with stat.
    {TavReportChannel::kStandardError, TavEntryReader::kStat}};

}  // namespace

int main(int argc, char** argv) {
  return tav_tool_main<TavIplanetReader>(argc, argv, kTool);
}
