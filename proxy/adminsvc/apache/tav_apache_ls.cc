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
    "                  (\"//\" counts as \"/\", \".\" components are "
    "dropped)\n"
    "  <server-name>   the host name (or a ServerAlias name) of a virtual "
    "host,\n"
    "                  or the main server's name (its ServerName, else the\n"
    "                  machine's host name), which a virtual host without a\n"
    "                  ServerName answers to; in any letter case, with :port\n"
    "                  unless the port is 80, 443 or unset. As Apache serves\n"
    "                  it: the first section that answers; on a port a\n"
    "                  section listens on, the main server's name goes to\n"
    "                  the first section there\n",
    "Reads <prefix>/etc/quorvel.conf for install-dir, then the first of\n"
    "<install-dir>/httpd.conf, apache2.conf and conf/httpd.conf, with the\n"
    "files it includes, as Apache reads them at start-up: <IfDefine>,\n"
    "<IfModule>, <IfVersion> and <IfFile> evaluated, Define and ${NAME}\n"
    "(after Define, the variables of <install-dir>/envvars), mod_macro's\n"
    "Use.\n",
    // Reports to the log; reads entries through the support library.
    {TavReportChannel::kLog, TavEntryReader::kFileProperties}};

}  // namespace

int main(int argc, char** argv) {
  return tav_tool_main<TavApacheReader>(argc, argv, kTool);
}
