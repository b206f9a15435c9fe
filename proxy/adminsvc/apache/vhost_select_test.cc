/*
 * Checks how requests are matched against configured names and ports, and which root, name and
 * port the main server ends up with. The matching tests are tables run directly against the
 * functions of vhost_select.h. The main server tests write a configuration into a temporary tree,
 * run tav_apache_locate_server over it and read the outcome through a sink callback, so they check
 * what the scan hands on. A new rule usually needs just another table row.
 */
#include "vhost_select.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "apache_entry_points.h"
#include "config_discovery.h"
#include "test_files.h"

namespace {

// Runs the whole comparison, from splitting the request to matching host and port. The row "080"
// against "shop:80" fails because the ports differ as text, though they are equal as numbers.
TEST(CompareVHostNames, PortsEightyAndFourFortyThreeMeanTheBareName) {
  struct Case {
    const char* name;
    const char* port;
    const char* requested;
    bool match;
  } cases[] = {
      {"shop", "", "shop", true},
      {"shop", "", "shop:80", false},
      {"shop", "80", "shop", true},
      {"shop", "80", "shop:80", false},
      {"shop", "443", "shop", true},
      {"shop", "443", "shop:443", false},
      {"shop", "8080", "shop:8080", true},
      {"shop", "8080", "shop", false},
      // The port is spelled as configured.
      {"shop", "080", "shop:080", true},
      {"shop", "080", "shop", false},
      {"shop", "080", "shop:80", false},
      {"*", "80", "*", true},
      {"*", "80", "shop", false},
      // Letter case does not count; a longer or shorter request is another
      // one.
      {"Shop", "", "shop", true},
      {"shop.EXAMPLE", "8080", "SHOP.example:8080", true},
      {"shop", "", "shop.example.com", false},
      {"shop.example.com", "", "shop", false},
      {"shop", "8080", "shop:80800", false},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since the rows share the same expectation line.
    SCOPED_TRACE(std::string(c.name) + " port '" + c.port + "' vs " +
                 c.requested);
    EXPECT_EQ(compareVHostNames(c.name, TavLCPString(c.port), c.requested),
              c.match);
  }
}

// tav_port_admits_request is a shortcut taken before the name is known, so a wrong false would
// lose a server. The rows check its answer, and the loop then checks each false against
// compareVHostNames.
TEST(PortAdmitsRequest, RulesOutOnlyRequestsNoNameCouldMatch) {
  struct Case {
    const char* port;
    const char* requested;
    bool admits;
  } const cases[] = {
      {"", "shop", true},
      {"80", "shop", true},
      {"443", "shop:8080", true},  // an implied port leaves it to the name
      {"8080", "shop:8080", true},
      {"8080", ":8080", true},
      {"8080", "shop", false},
      {"8080", "8080", false},
      {"8080", "shop:80800", false},
      {"080", "shop:80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("port '") + c.port + "' vs " + c.requested);
    const TavLCPString port(c.port);
    EXPECT_EQ(c.admits, tav_port_admits_request(port, c.requested));
    // What it rules out, no name matches: neither the request itself nor
    // the request without its last ":..." part.
    const std::string requested = c.requested;
    // "shop:80800" gives "shop". Without a colon rfind returns npos, and substr then keeps the
    // whole text, so both checks below use the same name.
    const std::string bare = requested.substr(0, requested.rfind(':'));
    // Only a refusal is a firm statement. A true leaves the match open: port "443" admits
    // "shop:8080", yet no name with that port matches it.
    if (!c.admits) {
      EXPECT_FALSE(compareVHostNames(requested.c_str(), port, c.requested));
      EXPECT_FALSE(compareVHostNames(bare.c_str(), port, c.requested));
    }
  }
}

// "*" for every port, else the ports, ","-separated.
void setPorts(TavPortSet* ports, const std::string& text) {
  ports->clear();
  if (text == "*") {
    ports->addAny();
    return;
  }
  for (size_t at = 0; at < text.size();) {
    // The last port has no comma after it, so npos is cut down to the text's size. For "80,8080"
    // the ranges are 0 to 2 and 3 to 7, and `at` then becomes 8, which ends the loop.
    const size_t end = std::min(text.find(',', at), text.size());
    // ASSERT_TRUE returns from the function it stands in, so this helper has to be void. The
    // calling test goes on after such a failure, with the failure recorded.
    ASSERT_TRUE(ports->add(text.data() + at, end - at));
    at = end + 1;
  }
}

// Puts both port rules side by side on the same input. They part where a request spells 80 or 443:
// the section listens there, but its names do not answer to that spelling.
TEST(PortSets, WhereNamesAnswerAndSectionsListen) {
  struct Case {
    const char* ports;
    const char* requested;
    bool answers;  // tav_ports_answer
    bool listens;  // tav_ports_listen
  } cases[] = {
      {"80", "shop", true, true},
      {"443", "shop", true, true},
      {"80,443", "shop", true, true},
      {"8080", "shop", false, false},
      {"8080", "shop:8080", true, true},
      {"80,8080", "shop:8080", true, true},
      {"8080", "shop:8081", false, false},
      // Every port: an address without one, or "*".
      {"*", "shop", true, true},
      {"*", "shop:8080", true, true},
      // 80 and 443 are never spelled by a request.
      {"80", "shop:80", false, true},
      {"*", "shop:443", false, true},
      // Spelled as configured.
      {"080", "shop:080", true, true},
      {"080", "shop:80", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ports) + " vs " + c.requested);
    TavPortSet ports;
    setPorts(&ports, c.ports);
    // The result points into c.requested, a string literal, so it stays valid for both calls.
    const TavRequestedName request = tav_requested_name(c.requested);
    EXPECT_EQ(c.answers, tav_ports_answer(ports, request));
    EXPECT_EQ(c.listens, tav_ports_listen(ports, request));
  }
}

// The port is decided apart from the pattern: "*" with port 80 matches "anything" but not
// "shop:8080", because 8080 is not among the ports. "*.shop" does not match "shop", as the dot
// must be present.
TEST(PatternAnswers, WildcardsInTheHostNameOnly) {
  struct Case {
    const char* pattern;
    const char* ports;
    const char* requested;
    bool match;
  } cases[] = {
      {"www.shop", "80", "www.shop", true},
      {"*.shop", "443", "a.b.shop", true},
      {"*.shop", "80", "shop", false},
      {"m?.shop", "80", "m1.shop", true},
      {"*", "80", "anything", true},
      // A spelled-out port must follow, exactly; a wildcard never takes it.
      {"*.shop", "8080", "a.shop:8080", true},
      {"*.shop", "8080", "a.shop", false},
      {"*.shop", "8080", "a.shop:80800", false},
      {"*", "80", "shop:8080", false},
      {"*", "80", "shop:80", false},
      {"*.shop", "*", "a.shop:8080", true},
      // Letters in either case.
      {"*.Shop", "80", "a.SHOP", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ports '" + c.ports + "' vs " +
                 c.requested);
    TavPortSet ports;
    setPorts(&ports, c.ports);
    EXPECT_EQ(c.match, tav_pattern_answers(c.pattern, strlen(c.pattern), ports,
                                           tav_requested_name(c.requested)));
  }
}

// Uses the same call, buffer size and forced terminator as TavMainServerPass::finish, so that a
// long name is cut alike and the expected text still agrees.
std::string hostName() {
  char host[256];
  if (gethostname(host, sizeof host) != 0) return "";
  host[sizeof host - 1] = 0;
  return host;
}

// "root=R name=N port=P" of the main server as the scan of a listing hands
// it on, the server root (a fresh directory) written "@".
std::string gather(const std::string& config) {
  TempTree tree;
  const std::string path = tree.file("httpd.conf", config);
  std::string out;
  // The callback captures nothing and reaches `out` through its context argument. The strings are
  // copied into `out` there, so nothing of `main` is used after the callback returns.
  const TavApacheSectionSink sink = {
      nullptr, &out, nullptr,
      [](void* context, const TavApacheMainServer& main) -> uint32_t {
        *static_cast<std::string*>(context) =
            std::string("root=") + main.documentRoot + " name=" + main.name +
            " port=" + main.port +
            (main.documentRootBuiltIn ? " built-in" : "");
        return 0;
      },
      nullptr};
  TavAliasTable aliases;
  EXPECT_EQ(0u, aliases.init(kTavAliasBuckets, true));
  TavLCPString chosen;
  // No server name is asked for, so not found is the expected result here. The main server's
  // details still arrive through the sink, and `out` would stay empty if they did not.
  EXPECT_EQ(TAV_MSG_NOT_FOUND,
            tav_apache_locate_server({path.c_str(), tree.root().c_str()},
                                     nullptr, chosen, aliases, nullptr, &sink));
  // The temporary directory has a new name on each run, so it is replaced to let the tables hold
  // fixed text such as "root=@/htdocs".
  return replaceAll(out, tree.root(), "@");
}

// Without a DocumentRoot the main server has the one the server's build
// gives.
TEST(MainServer, BuiltInDocumentRoot) {
  // The same text is stored under three names, so a differing result can come only from the main
  // file's name or place.
  for (const char* main : {"apache2.conf", "httpd.conf", "conf/httpd.conf"}) {
    SCOPED_TRACE(main);
    TempTree tree;
    // The ServerRoot line differs from the tree's root passed in below, which shows that the
    // default root follows the configuration's own value.
    const std::string path =
        tree.file(main, "ServerName shop\nServerRoot /srv/apache\n");
    TavLCPString root, name, port;
    // This call reports only what the lines give, so the root is still empty after it. The default
    // appears in the later call.
    ASSERT_EQ(0u, gatherServerDetails({path.c_str(), tree.root().c_str()}, root,
                                      name, port));
    // Not the files' own.
    EXPECT_EQ(0, root.getLen());
    std::string seen;
    const TavApacheSectionSink sink = {
        nullptr, &seen, nullptr,
        [](void* context, const TavApacheMainServer& m) -> uint32_t {
          *static_cast<std::string*>(context) =
              std::string(m.documentRoot) +
              (m.documentRootBuiltIn ? " built-in" : "");
          return 0;
        },
        nullptr};
    TavAliasTable aliases;
    ASSERT_EQ(0u, aliases.init(kTavAliasBuckets, true));
    // Here "shop" is asked for and is the main server's name, so the call succeeds and puts the
    // chosen document root in `root`, which was empty until now.
    ASSERT_EQ(0u,
              tav_apache_locate_server({path.c_str(), tree.root().c_str()},
                                       "shop", root, aliases, nullptr, &sink));
    // Only apache2.conf counts as the Debian build, which ignores ServerRoot for this default. The
    // other two append htdocs to /srv/apache.
    const std::string expected = std::string(main) == "apache2.conf"
                                     ? "/var/www/html"
                                     : "/srv/apache/htdocs";
    // The default must reach both outputs: the sink, with its built-in mark, and the root of the
    // chosen server.
    EXPECT_EQ(expected + " built-in", seen);
    EXPECT_EQ(expected, root.getData());
  }
}

// Each row is a complete configuration. The order of lines matters in several: "ServerName
// shop:8080" followed by "Port 80" ends with port 80, and the reverse order ends with 8080, since
// the later line replaces the value.
TEST(MainServer, OutsideTheSections) {
  const std::string host = hostName();
  // The keyword stands about 300 characters into the comment. If the line were read in shorter
  // pieces, its tail could pass for a directive and /evil would become the root.
  const std::string longComment =
      "#" + std::string(300, 'c') + " DocumentRoot /evil\n";
  // The counterpart: after 300 blanks the keyword must still be found, so a reader that dropped
  // the end of a long line would miss /long.
  const std::string longLine =
      std::string(300, ' ') + "DocumentRoot /long\nServerName shop\n";
  struct Case {
    const char* what;
    // Held as std::string because some rows are put together at run time from the host name or the
    // long lines.
    std::string config;
    std::string expected;
  } cases[] = {
      {"all three", "ServerName shop:8080\nDocumentRoot /srv/www/\n",
       "root=/srv/www name=shop port=8080"},
      {"no ServerName: the host name", "DocumentRoot /srv/www\n",
       "root=/srv/www name=" + host + " port="},
      {"a numeric ServerName names no host", "ServerName 10.0.0.1:81\n",
       "root=@/htdocs name=" + host + " port=81 built-in"},
      {"section values do not count",
       "ServerName shop\nDocumentRoot /srv/main\n"
       "<VirtualHost *:8080>\nServerName blog:81\nDocumentRoot /srv/blog\n"
       "Port 99\n</VirtualHost>\n",
       "root=/srv/main name=shop port="},
      {"the later DocumentRoot wins, a relative one from the server root",
       "ServerName shop\nDocumentRoot /a\nDocumentRoot /b\nDocumentRoot rel\n",
       "root=@/rel name=shop port="},
      {"the last ServerRoot of all, as Apache takes it",
       "ServerName shop\nServerRoot /first\nDocumentRoot \"relative/etc/\"\n"
       "ServerRoot /srv/web\n",
       "root=/srv/web/relative/etc name=shop port="},
      {"\"/\" is the root directory", "ServerName shop\nDocumentRoot /\n",
       "root=/ name=shop port="},
      {"a tab separates like a blank",
       "ServerName\tshop:8080\nDocumentRoot\t\"/my www\"\n",
       "root=/my www name=shop port=8080"},
      {"any word with Port in it", "ServerName shop\nSSLPort 443\n",
       "root=@/htdocs name=shop port=443 built-in"},
      {"but Port only in that letter case", "ServerName shop\nport 443\n",
       "root=@/htdocs name=shop port= built-in"},
      {"ServerName port, then Port", "ServerName shop:8080\nPort 80\n",
       "root=@/htdocs name=shop port=80 built-in"},
      {"Port, then ServerName port", "Port 80\nServerName shop:8080\n",
       "root=@/htdocs name=shop port=8080 built-in"},
      {"comments never yield",
       "ServerName shop\n# DocumentRoot /c\nDocumentRoot /d # \"/e\"\n",
       "root=/d name=shop port="},
      {"but a \"#\" between quotes is no comment",
       "ServerName shop\nDocumentRoot \"/a#b\"\n", "root=/a#b name=shop port="},
      {"keywords in any letter case",
       "servername shop\n<virtualhost *:80>\ndocumentroot /in\n"
       "</VIRTUALHOST>\nDOCUMENTROOT /out\n",
       "root=/out name=shop port="},
      {"CRLF line endings", "ServerName shop:8080\r\nDocumentRoot /srv/www\r\n",
       "root=/srv/www name=shop port=8080"},
      {"a long comment stays a comment", "ServerName shop\n" + longComment,
       "root=@/htdocs name=shop port= built-in"},
      {"a long line keeps its keyword", longLine, "root=/long name=shop port="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh tree is built for each row, so no value carries over from the row before.
    EXPECT_EQ(gather(c.config), c.expected);
  }
}

}  // namespace
