// tav_apache_ls <listing path> <server name> [<log file>] [-d]
// tav_apache_ls --help | --version
//
// Lists what the Apache server <server name> presents at <listing path>, a
// path inside its document root: its aliases that lie directly under that
// directory, then the directory's entries (with -d: the entry itself), one
// XML line each. Exit status 0, 1 for a usage error, else a message code.
#include "apache_reader.h"
#include "tav_tool.h"

namespace {

const TavToolInfo kTool = {
    "tav_apache_ls",
    "Lists what the Apache server <server-name> presents at <listing-path>:\n"
    "the aliases directly under that directory, then its entries (with -d:\n"
    "the entry itself), one XML line each on standard output.\n",
    "  <listing-path>  a path inside the server's document root, without "
    "\"..\"\n"
    "  <server-name>   the host name (or a ServerAlias name) of a virtual host,\n"
    "                  or the host name of the main server,\n"
    "                  with :port unless the port is 80, 443 or unset\n",
    "Reads <prefix>/etc/quorvel.conf for install-dir, then the first of\n"
    "<install-dir>/httpd.conf, apache2.conf and conf/httpd.conf, with the\n"
    "files it includes.\n",
    // Reports to the log; reads entries through the support library.
    {TavReportChannel::kLog, TavEntryReader::kFileProperties}};

}  // namespace

int main(int argc, char** argv) {
  return tav_tool_main<TavApacheReader>(argc, argv, kTool);
}
