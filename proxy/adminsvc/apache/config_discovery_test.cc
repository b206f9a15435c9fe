/*
 * Runs tav_apache_locate_server on small configurations written to temporary directories and
 * compares the complete outcome with what is expected. Most tests are tables of cases: run() hands
 * each case to locate(), which writes the files, scans them and has serialize() flatten return
 * code, document root and alias table into one string. The tests that need more than that string
 * call the function directly, to look at the sink's callbacks, the reported record or the
 * allocator's counts. Each scan fills a table of its own; the report channel is the one setting
 * changed for the whole process, and the test that switches it sets it back.
 */
#include "config_discovery.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "counting_allocator.h"
#include "tav_report.h"
#include "test_files.h"

namespace {

// The result in one line: "rc root=R K=V K=V ..." with the aliases in the
// table's visiting order.
std::string serialize(uint32_t rc, const TavLCPString& root,
                      TavAliasTable& aliases) {
  // Codes other than success and not-found all collapse to "rc", which no case expects. Such a
  // failure therefore shows up as a mismatch, but the string does not tell which code came back.
  std::string out = rc == 0                   ? "ok"
                    : rc == TAV_MSG_NOT_FOUND ? "notfound"
                                              : "rc";
  // The root is written whatever the code is, and so are the aliases after it. An expected
  // "notfound root=" thus also demands that the document root stayed empty and that no alias was
  // filed.
  out += std::string(" root=") + root.getData();
  for (TavAliasTable::Iterator it = aliases.begin(); it != aliases.end(); it++)
    out += std::string(" ") + it.key()->getData() + "=" + it.value()->getData();
  return out;
}

// Pairs of a path relative to the temporary directory and the text of that file.
typedef std::vector<std::pair<std::string, std::string>> Files;

// Reads httpd.conf (and `files` beside it) in a fresh directory, which is
// also the server root; "@" stands for that directory in the texts given
// and in the result.
std::string locate(const std::string& config, const char* requested,
                   const Files& files = {}) {
  // The directory must outlive the scan, which opens the files in it, and its path is needed once
  // more at the end to turn the result back into "@" form.
  TempTree tree;
  const std::string path =
      tree.file("httpd.conf", replaceAll(config, "@", tree.root()));
  // The files beside httpd.conf get the same "@" substitution and are all in place before the scan
  // starts, so the order of the pairs does not decide the order in which they are read.
  for (const auto& f : files)
    tree.writeFile(f.first, replaceAll(f.second, "@", tree.root()));
  TavAliasTable aliases;
  // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not compile
  // in a function that returns a string. The second argument makes the table own the strings filed
  // in it, as the function under test requires.
  EXPECT_EQ(aliases.init(kTavAliasBuckets, true), 0u);
  TavLCPString root;
  const uint32_t rc = tav_apache_locate_server(
      {path.c_str(), tree.root().c_str()}, requested, root, aliases);
  // Putting "@" back keeps expected strings independent of where the directory was created: a
  // built-in root below it reads "@/htdocs" on every run.
  return replaceAll(serialize(rc, root, aliases), tree.root(), "@");
}

// The main server is "localhost" throughout, a name that resolves at once;
// its document root is /main.
const std::string kMain = "ServerName localhost\nDocumentRoot /main\n";

// One row of a test table, for configurations that fit in httpd.conf alone. Cases that need
// included files use a struct of their own with a list of files.
struct Case {
  // Says what the row shows; it is printed only when the row fails. Many labels continue the
  // sentence of the row before, so rows should keep their order.
  const char* what;
  std::string config;
  const char* requested;
  // Exactly what serialize() returns, with the aliases in the table's visiting order rather than
  // in file order.
  std::string expected;
};

// Rows share nothing, since locate() builds a new directory and table for each, and a mismatch
// does not stop the rows after it.
void run(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(locate(cases[i].config, cases[i].requested), cases[i].expected);
  }
}

// Pairs of rows change only the request or the port to show which of them decides. With
// "<VirtualHost shop:8080>" followed by "ServerName blog", for instance, "blog:8080" finds the
// section and "shop:8080" does not, because the later name line replaced the name while the port
// stayed.
TEST(LocateServer, SectionSelection) {
  // The trailing slashes are deliberate: "/img/" and "/srv/img/" must come out as "/img" and
  // "/srv/img". The expected string lists the main server's /icons before the section's /img,
  // although the section's entries lead within a bucket, so the order seen there comes from the
  // buckets.
  const std::string shop80 =
      "<VirtualHost *:80>\nServerName shop\nDocumentRoot /srv/shop\n"
      "Alias /img/ /srv/img/\n</VirtualHost>\n";
  // clang-format off
  const Case cases[] = {
      {"port 80 is requested by name alone",
       kMain + "Alias /icons/ /usr/share/icons/\n" + shop80, "shop",
       "ok root=/srv/shop /icons=/usr/share/icons /img=/srv/img"},
      {"port 443 too",
       kMain + "<VirtualHost *:443>\nServerName shop\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "shop", "ok root=/s"},
      {"no port", kMain + "<VirtualHost shop>\nDocumentRoot /s\n</VirtualHost>\n",
       "shop", "ok root=/s"},
      {"another port must be named",
       kMain + "<VirtualHost *:8080>\nServerName shop\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "shop:8080", "ok root=/s"},
      {"and the bare name is not that section",
       kMain + "<VirtualHost *:8080>\nServerName shop\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "shop", "notfound root="},
      {"the last name line of a section decides",
       kMain + "<VirtualHost shop:8080>\nServerName blog\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "blog:8080", "ok root=/s"},
      {"so the section's own name no longer matches",
       kMain + "<VirtualHost shop:8080>\nServerName blog\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "shop:8080", "notfound root="},
      {"a numeric address leaves the name to ServerName, with its port",
       kMain + "<VirtualHost 10.0.0.1:8080>\nServerName shop\n"
               "DocumentRoot /s\n</VirtualHost>\n",
       "shop:8080", "ok root=/s"},
      {"an IPv6 address in brackets keeps its port",
       kMain + "<VirtualHost [2001:db8::1]:8443>\nServerName shop\n"
               "DocumentRoot /s\n</VirtualHost>\n",
       "shop:8443", "ok root=/s"},
      {"a matching section without DocumentRoot takes the main one",
       kMain + "<VirtualHost *:80>\nServerName shop\nAlias /a /b\n"
               "</VirtualHost>\n",
       "shop", "ok root=/main /a=/b"},
      {"an unmatched section before the match leaves no trace",
       kMain + "<VirtualHost *:8080>\nServerName blog\nDocumentRoot /blog\n"
               "Alias /b /blog-b\n</VirtualHost>\n"
               "<VirtualHost *>\nServerName shop\n</VirtualHost>\n",
       "shop", "ok root=/main"},
      {"two sections answer: the first serves it, with its own aliases only",
       kMain + "<VirtualHost *:80>\nServerName shop\nDocumentRoot /one\n"
               "Alias /a /dir-a\n</VirtualHost>\n"
               "<VirtualHost *:443>\nServerName shop\nDocumentRoot /two\n"
               "Alias /b /dir-b\n</VirtualHost>\n",
       "shop", "ok root=/one /a=/dir-a"},
      {"a section without a name of its own answers to the main server's, "
       "wherever its ServerName stands",
       "DocumentRoot /main\n<VirtualHost 10.0.0.1:80>\nDocumentRoot /s\n"
       "</VirtualHost>\nServerName localhost\n",
       "localhost", "ok root=/s"},
  };
  // clang-format on
  run(cases, sizeof cases / sizeof cases[0]);
}

// Whether the main server answers depends on the ports of the closed sections. A bare "localhost"
// stands for ports 80 and 443: with a section on 8080 only, the main server keeps the name, and
// with one on 80 that section takes it, even though it is called "shop". The section left open is
// on port 80 and even bears the requested name, yet the root is /main and its alias /o is absent,
// so it counts neither as a name nor as a listener.
TEST(LocateServer, MainServerFallback) {
  const Case cases[] = {
      {"no section listens on the port: the main server by its name",
       kMain + "Alias /x /dir-x\n<VirtualHost *:8080>\nServerName shop\n"
               "DocumentRoot /s\nAlias /s /dir-s\n</VirtualHost>\n",
       "localhost", "ok root=/main /x=/dir-x"},
      {"one does: the first section listening there serves its name",
       kMain + "Alias /x /dir-x\n<VirtualHost *:80>\nServerName shop\n"
               "DocumentRoot /s\nAlias /s /dir-s\n</VirtualHost>\n",
       "localhost", "ok root=/s /s=/dir-s /x=/dir-x"},
      {"a main server on another port must be named with it",
       "ServerName localhost:8080\nDocumentRoot /main\n", "localhost:8080",
       "ok root=/main"},
      {"and not without it", "ServerName localhost:8080\nDocumentRoot /main\n",
       "localhost", "notfound root="},
      {"a Port line sets the main port",
       "ServerName localhost\nPort 8081\nDocumentRoot /main\n",
       "localhost:8081", "ok root=/main"},
      {"a matching section left open counts for nothing",
       kMain + "<VirtualHost *:80>\nServerName localhost\n"
               "DocumentRoot /open\nAlias /o /dir-o\n",
       "localhost", "ok root=/main"},
      {"nor does it for a name the main server does not have",
       kMain + "<VirtualHost *:80>\nServerName shop\nDocumentRoot /open\n",
       "shop", "notfound root="},
      {"a main server without DocumentRoot has the built-in one",
       "ServerName localhost\nAlias /x /dir-x\n", "localhost",
       "ok root=@/htdocs /x=/dir-x"},
      {"nothing matches", kMain, "shop", "notfound root="},
  };
  run(cases, sizeof cases / sizeof cases[0]);
}

// Who answers a name, as Apache 2.4 answers it (checked against the
// server itself on the same configurations).
TEST(LocateServer, WhoAnswersANameAsApacheDoes) {
  // Has the main server's name as a name of its own. Combined with the section below in both
  // orders, it shows that file order decides and that an own name has no precedence over an
  // inherited one.
  const std::string named =
      "<VirtualHost *:80>\nServerName localhost\nDocumentRoot /named\n"
      "</VirtualHost>\n";
  // Neither "*:80" nor any line inside gives this section a name, so it answers to the "localhost"
  // of kMain. Its alias makes the result differ from the other section's in more than the root.
  const std::string unnamed =
      "<VirtualHost *:80>\nDocumentRoot /unnamed\nAlias /u /dir-u\n"
      "</VirtualHost>\n";
  // Both sections answer to "donate.wiki.org", the first by the exact alias and the second by
  // "*.wiki.org". The first must win because it stands first; "en.wiki.org" fits only the pattern
  // and so reaches the second.
  const std::string wiki =
      "<VirtualHost *:80>\nServerName wikimedia\nServerAlias "
      "donate.wiki.org\nDocumentRoot /donate\n</VirtualHost>\n"
      "<VirtualHost *:80>\nServerName wikipedia\nServerAlias *.wiki.org\n"
      "DocumentRoot /wiki\n</VirtualHost>\n";
  // clang-format off
  const Case cases[] = {
      {"a section without ServerName answers to the main server's name",
       kMain + unnamed, "localhost", "ok root=/unnamed /u=/dir-u"},
      {"in any letter case", kMain + unnamed, "LocalHost",
       "ok root=/unnamed /u=/dir-u"},
      {"with its own port",
       kMain + "<VirtualHost *:8080>\nDocumentRoot /u8080\n</VirtualHost>\n",
       "localhost:8080", "ok root=/u8080"},
      {"and the main server keeps the ports no section listens on",
       kMain + "<VirtualHost *:8080>\nDocumentRoot /u8080\n</VirtualHost>\n",
       "localhost", "ok root=/main"},
      {"a section named so and one that inherits the name: the first",
       kMain + named + unnamed, "localhost", "ok root=/named"},
      {"the other way round", kMain + unnamed + named, "localhost",
       "ok root=/unnamed /u=/dir-u"},
      {"the first section listening on the port serves the main server's name",
       kMain + "<VirtualHost *:80>\nServerName a\nDocumentRoot /a\n"
               "</VirtualHost>\n<VirtualHost *:80>\nServerName b\n"
               "DocumentRoot /b\n</VirtualHost>\n",
       "localhost", "ok root=/a"},
      {"a bare name means 80 or 443",
       kMain + "<VirtualHost *:443>\nServerName secure\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "localhost", "ok root=/s"},
      {"the main server on its own port, where no section listens",
       "ServerName localhost:8090\nDocumentRoot /main\n" + named,
       "localhost:8090", "ok root=/main"},
      {"without a port of its own, on any port no section listens on",
       kMain + named, "LOCALHOST:8090", "ok root=/main"},
      {"a final \".\" of the name is the same name",
       kMain + named, "localhost.", "ok root=/named"},
      {"a name nothing answers to on a port sections listen on: not found",
       kMain + unnamed, "nosuch", "notfound root="},
      {"the first section that answers serves the name",
       kMain + wiki, "donate.wiki.org", "ok root=/donate"},
      {"a later one its own names", kMain + wiki, "en.wiki.org",
       "ok root=/wiki"},
      {"a port \"*\" is every port",
       kMain + "<VirtualHost 127.0.0.1:*>\nServerName vhost3\n"
               "DocumentRoot /v3\n</VirtualHost>\n",
       "vhost3:8080", "ok root=/v3"},
      {"so is an address without a port",
       kMain + "<VirtualHost f.example>\nDocumentRoot /f\n</VirtualHost>\n",
       "f.example:8081", "ok root=/f"},
      {"every address of the line listens",
       kMain + "<VirtualHost *:80 *:8080>\nServerName shop\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "shop:8080", "ok root=/s"},
      {"a name that begins with a digit is a name",
       kMain + "<VirtualHost *:80>\nServerName 1.multi.vhost.tld\n"
               "DocumentRoot /m1\n</VirtualHost>\n",
       "1.multi.vhost.tld", "ok root=/m1"},
      {"a quoted ServerName is unquoted, a scheme left out",
       kMain + "<VirtualHost *:80>\nServerName \"shop.example.com\"\n"
               "DocumentRoot /q\n</VirtualHost>\n<VirtualHost *:8443>\n"
               "ServerName https://secure.example.com\nDocumentRoot /h\n"
               "</VirtualHost>\n",
       "shop.example.com", "ok root=/q"},
      {"an IPv4 ServerName is no name",
       kMain + "<VirtualHost *:80>\nServerName 192.0.2.1\nDocumentRoot /ip\n"
               "</VirtualHost>\n",
       "192.0.2.1", "notfound root="},
  };
  // clang-format on
  run(cases, sizeof cases / sizeof cases[0]);
}

// Covers which lines file an alias and in what order equal prefixes come out. Outside the sections
// each new entry goes in front of an equal one, so /two precedes /one; a section's lines are
// handed over last line first, which turns the same two lines back into file order. In the row on
// repeats, "/a/ /one/" equals "/a /one" once the slashes are dropped, and the section's "/a /two"
// is already there from the main server, so three entries remain of six lines.
TEST(LocateServer, AliasLines) {
  // clang-format off
  const Case cases[] = {
      {"every line holding \"Alias \" adds, AliasMatch does not",
       kMain + "ScriptAlias /cgi-bin/ /srv/cgi/\nAliasMatch ^/m(.*) /srv/m$1\n"
               "Alias /only-prefix/\n",
       "localhost", "ok root=/main /cgi-bin=/srv/cgi"},
      {"a ServerAlias line names hosts and files no alias",
       kMain + "<VirtualHost *:80>\nServerName shop\nServerAlias www.shop shop2\n"
               "DocumentRoot /s\n</VirtualHost>\n",
       "shop", "ok root=/s"},
      {"comments add nothing, trailing blanks do not reach the value",
       kMain + "# Alias /c /d\nAlias /x/ /y/ # comment\n", "localhost",
       "ok root=/main /x=/y"},
      {"equal prefixes outside the sections: the later first",
       kMain + "Alias /a /one\nAlias /a /two\n", "localhost",
       "ok root=/main /a=/two /a=/one"},
      {"equal prefixes in a section: the earlier first after the hand-over",
       kMain + "<VirtualHost *:80>\nServerName shop\nAlias /a /one\n"
               "Alias /a /two\n</VirtualHost>\n",
       "shop", "ok root=/main /a=/one /a=/two"},
      {"the same prefix and directory again: filed once",
       kMain + "Alias /a /one\nAlias /a/ /one/\nAlias /a /two\n"
               "<VirtualHost *:80>\nServerName shop\nAlias /a /two\n"
               "Alias /b /one\nAlias /b /one\n</VirtualHost>\n",
       "shop", "ok root=/main /a=/two /a=/one /b=/one"},
  };
  // clang-format on
  run(cases, sizeof cases / sizeof cases[0]);
}

// If "</VIRTUALHOST>" were not recognised, both sections would run together under the last name,
// "shop", and the result would also hold /b from the first one. Its absence is what shows that the
// section was closed.
TEST(LocateServer, KeywordsInAnyLetterCase) {
  const Case cases[] = {
      {"sections are closed whatever the case",
       kMain + "<virtualhost *:80>\nservername blog\ndocumentroot /blog\n"
               "alias /b /dir-b\n</VIRTUALHOST>\n"
               "<VirtualHOST *:80>\nSERVERNAME shop\nDocumentRoot /s\n"
               "ALIAS /a /dir-a\n</virtualHost>\n",
       "shop", "ok root=/s /a=/dir-a"},
  };
  run(cases, sizeof cases / sizeof cases[0]);
}

// Lines far longer than usual have to be read as one. The CRLF row checks that no carriage return
// ends up in a name, a port or a directory; a root of "/s" followed by one would not equal the
// expected text.
TEST(LocateServer, WholeLinesAndLineEndings) {
  // Pushes the keyword behind 300 blanks, so a reader that took a long line in shorter pieces
  // could lose the keyword or part it from its argument.
  const std::string pad(300, ' ');
  // The tail is written to look like a directive. Were the line cut somewhere in the run of "c",
  // the rest would no longer begin with "#" and /evil would appear among the aliases.
  const std::string longComment =
      "#" + std::string(300, 'c') + " Alias /evil /evil\n";
  const Case cases[] = {
      {"a long comment line stays a comment", kMain + longComment, "localhost",
       "ok root=/main"},
      {"a long line keeps its keyword",
       kMain + "<VirtualHost *:80>\n" + pad + "ServerName shop\n" + pad +
           "DocumentRoot /s\n" + pad + "Alias /a /" + std::string(300, 'd') +
           "\n</VirtualHost>\n",
       "shop", "ok root=/s /a=/" + std::string(300, 'd')},
      {"CRLF line endings",
       "ServerName localhost\r\nDocumentRoot /main\r\n"
       "<VirtualHost *:8080>\r\nServerName shop\r\nDocumentRoot /s\r\n"
       "Alias /a/ \"/dir a/\"\r\n</VirtualHost>\r\n",
       "shop:8080", "ok root=/s /a=/dir a"},
  };
  run(cases, sizeof cases / sizeof cases[0]);
}

TEST(LocateServer, ServerAliasNamesSelect) {
  // One line with a blank, a tab and quotes between and around the names, and with both wildcard
  // characters, so that splitting and matching are exercised together.
  const std::string shop =
      "<VirtualHost *:80>\nServerName shop\n"
      "ServerAlias www.shop\tshop.example.* \"m?.shop\"\nDocumentRoot /s\n"
      "Alias /a /dir-a\n</VirtualHost>\n";
  // The same kind of section on a port that a bare name does not cover; "*.shop" must match the
  // host part alone and never stand in for a missing or different port.
  const std::string shop8080 =
      "<VirtualHost *:8080>\nServerName shop\nServerAlias *.shop\n"
      "DocumentRoot /s8080\n</VirtualHost>\n";
  // clang-format off
  const Case cases[] = {
      {"an alias, tab-separated", kMain + shop, "www.shop", "ok root=/s /a=/dir-a"},
      {"a wildcard", kMain + shop, "shop.example.org", "ok root=/s /a=/dir-a"},
      {"\"?\" for one character, quoted", kMain + shop, "m1.shop", "ok root=/s /a=/dir-a"},
      {"and only one", kMain + shop, "mxy.shop", "notfound root="},
      {"the ServerName still", kMain + shop, "shop", "ok root=/s /a=/dir-a"},
      {"in any letter case, as for ServerName", kMain + shop, "WWW.Shop", "ok root=/s /a=/dir-a"},
      {"port 80 is not written", kMain + shop, "www.shop:80", "notfound root="},
      {"another port is", kMain + shop8080, "a.shop:8080", "ok root=/s8080"},
      {"and a wildcard never takes it", kMain + shop8080, "a.shop", "notfound root="},
      {"nor another one", kMain + shop8080, "a.shop:8081", "notfound root="},
      {"a later ServerName does not undo an alias",
       kMain + "<VirtualHost *:80>\nServerName shop\nServerAlias www.shop\n"
               "ServerName blog\nDocumentRoot /s\n</VirtualHost>\n",
       "www.shop", "ok root=/s"},
      {"while the last name line still decides for the names",
       kMain + "<VirtualHost *:80>\nServerName shop\nServerAlias www.shop\n"
               "ServerName blog\nDocumentRoot /s\n</VirtualHost>\n",
       "shop", "notfound root="},
      {"an alias takes the port seen up to its line",
       kMain + "<VirtualHost *:80>\nServerAlias www.shop\nServerName shop:8080\n"
               "DocumentRoot /s\n</VirtualHost>\n",
       "www.shop", "ok root=/s"},
      {"outside every section an alias names nothing",
       kMain + "ServerAlias www.local\n", "www.local", "notfound root="},
      {"an unmatched section's aliases leave no trace",
       kMain + "<VirtualHost *:80>\nServerName blog\nServerAlias www.blog\n"
               "Alias /b /dir-b\n</VirtualHost>\n" + shop,
       "shop", "ok root=/s /a=/dir-a"},
  };
  // clang-format on
  run(cases, sizeof cases / sizeof cases[0]);
}

// Values are followed from the written argument to the resolved directory. "shop/" and "../a" are
// read while ServerRoot is /first but become /srv/web/shop and /srv/a, since the last ServerRoot
// counts. Define works the other way, from its line on: "${web}/main" above it stays as written
// and is then resolved as a relative path. Dropping a trailing slash must not turn "/" into an
// empty string, which the "/sys" row guards.
TEST(LocateServer, QuotesTabsContinuationsAndRoots) {
  // clang-format off
  const Case cases[] = {
      {"quoted arguments whole, blanks and \"#\" inside",
       kMain + "<VirtualHost *:80>\nServerName shop\n"
               "DocumentRoot \"/srv/my shop/\" # the shop\n"
               "Alias \"/my docs/\" \"/srv/my docs # 1/\"\n</VirtualHost>\n",
       "shop", "ok root=/srv/my shop /my docs=/srv/my docs # 1"},
      {"tabs separate",
       kMain + "<VirtualHost\t*:8080>\nServerName\tshop\nDocumentRoot\t/s\n"
               "Alias\t/a\t/dir-a\n</VirtualHost>\n",
       "shop:8080", "ok root=/s /a=/dir-a"},
      {"continuation lines",
       kMain + "<VirtualHost *:80>\nServerName \\\n  shop\nAlias /a \\\n"
               "  /dir-a\n</VirtualHost>\n",
       "shop", "ok root=/main /a=/dir-a"},
      {"\"/\" is the root directory, for a root and an alias",
       "ServerName localhost\nDocumentRoot /\nAlias /sys /\n", "localhost",
       "ok root=/ /sys=/"},
      {"relative directories from the server root, never from their \"/\"",
       "ServerName localhost\nDocumentRoot \"relative/etc\"\nAlias /a rel/a/\n",
       "localhost", "ok root=@/relative/etc /a=@/rel/a"},
      {"from the last ServerRoot of all, in a section too",
       "ServerName localhost\nServerRoot /first\nDocumentRoot www\n"
       "<VirtualHost *:80>\nServerName shop\nDocumentRoot shop/\n"
       "Alias /a ../a\n</VirtualHost>\nServerRoot /srv/web\n",
       "shop", "ok root=/srv/web/shop /a=/srv/a"},
      {"a Define before its use, not after",
       "ServerName localhost\nDocumentRoot ${web}/main\nDefine web /srv\n"
       "Alias /a ${web}/a\n", "localhost", "ok root=@/${web}/main /a=/srv/a"},
  };
  // clang-format on
  run(cases, sizeof cases / sizeof cases[0]);
}

// Included text has to act as if it stood where the Include line is, across file boundaries. In
// the second row the section gets its name from one file and is closed by another, so the "Alias
// /x" after that Include lies outside the section and is filed as the main server's.
TEST(LocateServer, IncludedFilesStandInPlace) {
  // Like Case, with the files to put beside httpd.conf; run() has no way to pass those on, so the
  // loop at the end calls locate() itself.
  const struct {
    const char* what;
    std::string config;
    const char* requested;
    std::string expected;
    // The names under sites/ begin with 1- and 2- because the wildcard Include is expected to read
    // them in that order, which decides which of the two "shop" sections serves the name.
    Files files;  // beside httpd.conf
    // clang-format off
  } cases[] = {
      {"sections in included files, in order",
       kMain + "Include sites/*.conf\nAlias /late /dir-late\n", "shop",
       "ok root=/one /a=/dir-a /late=/dir-late",
       {{"sites/1-shop.conf", "<VirtualHost *:80>\nServerName shop\n"
                              "DocumentRoot /one\nAlias /a /dir-a\n"
                              "</VirtualHost>\n"},
        {"sites/2-shop.conf", "<VirtualHost *:80>\nServerName shop\n"
                              "DocumentRoot /two\nAlias /b /dir-b\n"
                              "</VirtualHost>\n"}}},
      {"an Include inside a section, a section closed in another file",
       kMain + "<VirtualHost *:80>\nInclude names.conf\nDocumentRoot /s\n"
               "Include tail.conf\nAlias /x /dir-x\n",
       "shop", "ok root=/s /a=/dir-a /x=/dir-x",
       {{"names.conf", "ServerName shop\n"},
        {"tail.conf", "Alias /a /dir-a\n</VirtualHost>\n"}}},
      {"a Define in an included file counts after it",
       "Include vars.conf\nServerName localhost\nDocumentRoot ${root}\n",
       "localhost", "ok root=/srv/www",
       {{"vars.conf", "Define root /srv/www\n"}}},
      {"a snippet included twice, and again in the section: its alias once",
       kMain + "Include icons.conf\nInclude icons.conf\n<VirtualHost *:80>\n"
               "ServerName shop\nDocumentRoot /s\nInclude icons.conf\n"
               "</VirtualHost>\n",
       "shop", "ok root=/s /icons=/usr/share/icons",
       {{"icons.conf", "Alias /icons/ /usr/share/icons/\n"}}},
      {"a missing Include is passed over",
       kMain + "Include missing.conf\n<VirtualHost *:80>\nServerName shop\n"
               "</VirtualHost>\n",
       "shop", "ok root=/main", {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(locate(c.config, c.requested, c.files), c.expected);
  }
}

// Each pass decides a line by the first of its own keywords and keeps its
// own idea of being inside a section, as when the file was read twice.
TEST(LocateServer, BothPassesKeepTheirOwnRules) {
  // clang-format off
  const Case cases[] = {
      {"a DocumentRoot line to the first pass closes the section for the "
       "second; the first stays inside and misses the later root",
       kMain + "<VirtualHost *:80>\nServerName shop\n"
               "DocumentRoot /s </VirtualHost>\nDocumentRoot /late\n",
       "shop", "ok root=/main"},
      {"a matching section without a root takes the main server's final one",
       "ServerName localhost\nDocumentRoot /early\n<VirtualHost *:80>\n"
       "ServerName shop\n</VirtualHost>\nDocumentRoot /final\n",
       "shop", "ok root=/final"},
      {"a line both passes take a value from",
       kMain + "Alias 8080Port /x\n", "localhost:8080Port",
       "ok root=/main 8080Port=/x"},
  };
  // clang-format on
  run(cases, sizeof cases / sizeof cases[0]);
}

// The chosen section's aliases are filed once the scan has ended, last
// line first; the table must come out as it did when a table of the
// section's own was handed over in its visiting order, after every alias
// of the main server (so that within a bucket the section's come first, as
// Apache tries a section's own aliases before the main server's).
TEST(LocateServer, HandOverKeepsTheTableOrder) {
  // The main server has aliases before the section and, added further down, after it. Its /x
  // collides with one in the section, where the section's entry has to come out first.
  std::string config = kMain + "Alias /m1 /main1\nAlias /x /main-x\n";
  std::vector<std::pair<std::string, std::string>> inSection;
  // The prefixes repeat after 50, so /a0 to /a19 occur twice with different directories: /a0 leads
  // to /dir0 and to /dir50. No prefix and directory pair occurs twice, so the rule that files a
  // repeated pair once drops nothing here.
  for (int i = 0; i < 70; ++i) {
    // Enough to chain in every bucket, with equal prefixes among them.
    inSection.push_back(
        {"/a" + std::to_string(i % 50), "/dir" + std::to_string(i)});
  }
  inSection.push_back({"/x", "/section-x"});
  config += "<VirtualHost *:80>\nServerName shop\n";
  for (const auto& a : inSection)
    config += "Alias " + a.first + " " + a.second + "\n";
  config += "</VirtualHost>\nAlias /m2 /main2\n";

  // The reference result, built by hand with the table's own operations. It owns its entries and
  // will release the section's strings as well.
  TavAliasTable expected;
  ASSERT_EQ(0u, expected.init(kTavAliasBuckets, true));
  TavAliasTable section;
  // Initialised without ownership, because its strings are handed on to `expected`; if both tables
  // owned them, each string would be released twice.
  ASSERT_EQ(0u, section.init(kTavAliasBuckets, false));
  // The assertion inside returns from the lambda only. A failed add marks the test as failed, but
  // the test goes on with the next alias.
  auto file = [](TavAliasTable& table, const std::string& k,
                 const std::string& v) {
    ASSERT_EQ(0u, table.add(new TavLCPString(k.c_str()),
                            new TavLCPString(v.c_str())));
  };
  // The main server's three aliases go in first, /m2 included, although its line stands after the
  // section: the section's aliases are filed only when the scan has ended.
  file(expected, "/m1", "/main1");
  file(expected, "/x", "/main-x");
  file(expected, "/m2", "/main2");
  for (const auto& a : inSection) file(section, a.first, a.second);
  // Equal prefixes come out of `section` with the later line first, so /dir50 is added before
  // /dir0. Each add goes to the front again, which leaves /dir0 ahead of /dir50, the order that
  // filing the lines from last to first must reproduce.
  for (TavAliasTable::Iterator it = section.begin(); it != section.end(); it++)
    ASSERT_EQ(0u, expected.add(it.key(), it.value()));
  section.release();

  // Comparing the full strings checks the order as well as the content. The section has no
  // DocumentRoot, hence the main server's /main.
  EXPECT_EQ(serialize(0, TavLCPString("/main"), expected),
            locate(config, "shop"));
}

// Every section reaches a sink as it closes, matching or not.
TEST(LocateServer, EverySectionReachesTheSink) {
  TempTree tree;
  // The sections are put in an included file, so the line numbers the sink reports have to count
  // within sites.conf and not across everything read.
  const std::string path = tree.file(
      "httpd.conf",
      "ServerName localhost\nDocumentRoot /main\nInclude sites.conf\n");
  tree.writeFile("sites.conf",
                 "<VirtualHost *:8080>\nServerName blog\n"
                 "ServerAlias www.blog *.blog\nAlias /b \"/dir b\"\n"
                 "</VirtualHost>\n<VirtualHost shop>\nDocumentRoot /s\n"
                 "</VirtualHost>\n");
  std::string seen;
  // The members are filled by position: section, context, alias, mainServer, chosen. The callbacks
  // are plain function pointers, so the lambdas cannot capture anything and reach the test's
  // string through `context`.
  const TavApacheSectionSink sink = {
      [](void* context, const TavApacheSection& s) -> uint32_t {
        std::string& out = *static_cast<std::string*>(context);
        // A section that listens on every port is shown as "*". The loop then appends the listed
        // ports, with `at` holding the position between calls to next(), until next() returns
        // null; several ports would run together without a separator.
        std::string ports = s.ports->any() ? "*" : "";
        size_t at = 0;
        while (const char* p = s.ports->next(&at)) ports += p;
        out += std::string(s.matched ? "matched" : "other") +
               (s.named ? "" : " unnamed") + " port=" + ports +
               " root=" + s.documentRoot + " closed@" +
               std::to_string(s.closed.line);
        // The section and its texts are valid only during this call, so everything is copied into
        // the output string here.
        for (size_t i = 0; i < s.itemCount; ++i) {
          const TavSectionItem& item = s.items[i];
          // Indexed by the value of TavSectionItem::Kind. The strings must stay in the order of
          // the enumerators, and a new kind needs an entry here, or items get the wrong label or
          // the index runs past the end.
          const char* kinds[] = {"address", "name", "alias-name", "alias"};
          out += std::string(" ") + kinds[item.kind] + ":" + s.text(item) +
                 "@" + std::to_string(item.origin.line);
        }
        out += "\n";
        // Zero lets the scan go on; any other value would end it and become the function's result.
        return 0;
      },
      &seen, nullptr, nullptr, nullptr};
  TavAliasTable aliases;
  ASSERT_EQ(0u, aliases.init(kTavAliasBuckets, true));
  TavLCPString root;
  ASSERT_EQ(0u, tav_apache_locate_server({path.c_str(), tree.root().c_str()},
                                         "www.blog:8080", root, aliases,
                                         nullptr, &sink));
  EXPECT_EQ(
      "matched port=8080 root= closed@5 name:blog@2 "
      "alias-name:www.blog@3 alias-name:*.blog@3 alias:Alias /b \"/dir b\"@4\n"
      "other port=* root=/s closed@8 address:shop@6\n",
      seen);
  // The sink saw an empty root for the matching section, as written; the main server's root is
  // filled in only for the result.
  EXPECT_STREQ("/main", root.getData());
}

// A sink also sees each alias as it is filed for the listing, with its
// line, and the main server once everything is read; relative directories
// come resolved against the last ServerRoot.
TEST(LocateServer, TheSinkSeesFiledAliasesAndTheMainServer) {
  TempTree tree;
  const std::string path =
      tree.file("httpd.conf",
                "ServerName localhost:8000\nDocumentRoot htdocs\nAlias /m rel\n"
                "<VirtualHost *:80>\nServerName shop\nAlias /s /dir-s\n"
                "</VirtualHost>\n<VirtualHost *:80>\nServerName blog\n"
                "Alias /b /dir-b\n</VirtualHost>\nServerRoot /final\n");
  // `text` records sections and the main server in the order of the calls. `filed` keeps a copy of
  // each prefix with its line, but the directory as a pointer, so that the test can look at the
  // same string again after the scan.
  struct Seen {
    std::string text;
    std::vector<std::pair<const TavLCPString*, std::string>> filed;
  } seen;
  const TavApacheSectionSink sink = {
      [](void* context, const TavApacheSection& s) -> uint32_t {
        static_cast<Seen*>(context)->text +=
            "section@" + std::to_string(s.opened.line) + "\n";
        return 0;
      },
      &seen,
      [](void* context, const TavLCPString* prefix,
         const TavLCPString* directory, TavOrigin origin) -> uint32_t {
        // At this moment the directory may still be the relative "rel". Keeping the pointer is
        // sound because it refers to an entry of `aliases`, which outlives the checks below.
        static_cast<Seen*>(context)->filed.push_back(
            {directory, std::string(prefix->getData()) + "@" +
                            std::to_string(origin.line)});
        return 0;
      },
      [](void* context, const TavApacheMainServer& main) -> uint32_t {
        static_cast<Seen*>(context)->text +=
            std::string("main ") + main.name + "@" +
            std::to_string(main.nameOrigin.line) + " port=" + main.port +
            " root=" + main.documentRoot + "@" +
            std::to_string(main.documentRootOrigin.line) +
            " files=" + std::to_string(main.source->fileCount()) + "\n";
        return 0;
      },
      nullptr};
  TavAliasTable aliases;
  ASSERT_EQ(0u, aliases.init(kTavAliasBuckets, true));
  TavLCPString root;
  ASSERT_EQ(
      0u, tav_apache_locate_server({path.c_str(), tree.root().c_str()}, "shop",
                                   root, aliases, nullptr, &sink));
  EXPECT_EQ(
      "section@4\nsection@8\n"
      "main localhost@1 port=8000 root=/final/htdocs@2 files=1\n",
      seen.text);
  // Only what the listing files: the main server's alias and shop's.
  ASSERT_EQ(2u, seen.filed.size());
  EXPECT_EQ("/m@3", seen.filed[0].second);
  EXPECT_EQ("/s@6", seen.filed[1].second);
  // The strings handed on are the table's own entries, resolved in place.
  EXPECT_STREQ("/final/rel", seen.filed[0].first->getData());
}

// When nothing is chosen, the record says why: no server has the name
// (naming the request, the first names the servers answer to, spelled as a
// request would, and the files read).
TEST(LocateServer, NoChoiceSaysWhy) {
  // These 25 names and the main server's "localhost" make 26. The record lists 20, h0 to h19, and
  // counts the remaining 6.
  std::string many;
  for (int i = 0; i < 25; ++i)
    many += "<VirtualHost *:80>\nServerName h" + std::to_string(i) +
            "\n</VirtualHost>\n";
  // In the first row each name is written the way a request has to spell it: with ":8080" for the
  // first section, and bare for "d" on 443, which a name without a port covers. Within a section
  // the ServerAlias names come before its own name.
  const struct {
    const char* what;
    std::string main;  // httpd.conf, before the sites
    std::string site;  // sites/a.conf
    const char* requested;
    // Needs to be only a part of what is printed; the second row leaves out both the beginning and
    // the list of files.
    std::string record;  // "@" stands for the tree's root
    int records;
  } cases[] = {
      {"names known, with the port a request spells",
       kMain + "IncludeOptional sites/*.conf\n",
       "<VirtualHost *:8080>\nServerName a\nServerAlias b *.c\n"
       "</VirtualHost>\n<VirtualHost *:443>\nServerName d\n</VirtualHost>\n",
       "shop",
       "No server of the configuration \"@/httpd.conf\" with a document root "
       "answers to the name \"shop\". Names it knows: b:8080, *.c:8080, "
       "a:8080, d, localhost (the main server). Files read: @/httpd.conf, "
       "@/sites/a.conf. [0x35e1e0e5]",
       1},
      {"the first names, the rest counted",
       kMain + "IncludeOptional sites/*.conf\n", many, "shop",
       "Names it knows: h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11, "
       "h12, h13, h14, h15, h16, h17, h18, h19 and 6 more. Files read:",
       1},
      {"on a port sections listen on, a name none answers to: no default "
       "server is guessed",
       kMain + "IncludeOptional sites/*.conf\n",
       "<VirtualHost *:80>\nServerName a\n</VirtualHost>\n", "nosuch",
       "answers to the name \"nosuch\". Names it knows: a, localhost (the "
       "main server). Files read: @/httpd.conf, @/sites/a.conf. [0x35e1e0e5]",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    const std::string path = tree.file("httpd.conf", c.main);
    tree.writeFile("sites/a.conf", c.site);
    TavAliasTable aliases;
    ASSERT_EQ(0u, aliases.init(kTavAliasBuckets, true));
    TavLCPString root;
    // The record has to go to standard error for the capture to see it. The fatal assertion on the
    // table stands before this switch, and from here to the switch back there are only EXPECT
    // checks, so a failed one cannot leave the channel changed for later tests.
    tav_set_report_channel(TavReportChannel::kStandardError);
    StreamCapture err(stderr);
    EXPECT_EQ(TAV_MSG_NOT_FOUND,
              tav_apache_locate_server({path.c_str(), tree.root().c_str()},
                                       c.requested, root, aliases));
    const std::string text = err.text();
    tav_set_report_channel(TavReportChannel::kLog);
    std::string record = c.record;
    // The search resumes behind the inserted path, so an "@" that happens to be in the directory's
    // own name is not replaced again.
    for (size_t at = record.find('@'); at != std::string::npos;
         at = record.find('@', at + tree.root().size()))
      record.replace(at, 1, tree.root());
    EXPECT_NE(std::string::npos, text.find(record)) << text;
    // Each record one line.
    EXPECT_EQ(c.records, std::count(text.begin(), text.end(), '\n')) << text;
  }
}

// A main file that cannot be opened gives the same code as a name nobody answers to, and the
// document root is left empty.
TEST(LocateServer, MissingFile) {
  TavAliasTable aliases;
  ASSERT_EQ(aliases.init(kTavAliasBuckets, true), 0u);
  TavLCPString root;
  EXPECT_EQ(
      tav_apache_locate_server({"/nonexistent/httpd.conf", "/nonexistent"},
                               "shop", root, aliases),
      TAV_MSG_NOT_FOUND);
  EXPECT_EQ(root.getLen(), 0);
}

// Exhausted memory at every allocation of the aliases' strings, the section
// table and the entries of both tables: the result is complete or
// TAV_MSG_NO_MEMORY, and every string is released exactly once. The matching
// section holds more aliases than buckets, so chains form; two sections
// match, so the caller's table takes entries twice.
TEST(LocateServer, ExhaustedMemoryNeverLeaksOrReleasesTwice) {
  // Aliases stand before, inside and after the matching section, so allocations can fail during
  // the reading as well as during the hand-over at the end.
  std::string config = kMain + "Alias /out1 /o1\n";
  config += "<VirtualHost *:80>\nServerName shop\nDocumentRoot /one\n";
  for (int i = 0; i < 40; ++i)
    config +=
        "Alias /a" + std::to_string(i) + " /dir" + std::to_string(i) + "\n";
  config +=
      "</VirtualHost>\n<VirtualHost *:80>\nServerName blog\n"
      "Alias /blog /blog\n</VirtualHost>\n"
      "<VirtualHost *:80>\nServerName shop\nAlias /a0 /again\n"
      "</VirtualHost>\nAlias /out2 /o2\n";
  TempTree tree;
  const std::string path = tree.file("httpd.conf", config);

  bool completed = false;
  // Each round allows one allocation more than the last, which moves the failure forward step by
  // step until a scan gets through. The limit of 400 only keeps the loop finite if that never
  // happens.
  for (int grant = 0; grant < 400 && !completed; ++grant) {
    SCOPED_TRACE(grant);
    // Declared outside the inner block so that it outlives the table, whose destructor gives its
    // memory back to it before the counts are checked.
    CountingAllocator alloc;
    {
      TavAliasTable aliases(&alloc);
      ASSERT_EQ(aliases.init(kTavAliasBuckets, true), 0u);
      // Set after init(), so that the failures fall into the scan and not into setting up the
      // table.
      alloc.failAfter = grant;
      TavLCPString root;
      // The scan uses the allocator that the table was built with, so one set of counts covers
      // strings, entries and section storage.
      const uint32_t rc = tav_apache_locate_server(
          {path.c_str(), tree.root().c_str()}, "shop", root, aliases, &alloc);
      if (rc == 0) {
        completed = true;
        // The first section that answers: its root, its aliases only.
        EXPECT_STREQ(root.getData(), "/one");
        // The 40 aliases of the first "shop" section plus /out1 and /out2. Neither /blog nor the
        // second "shop" section's "/a0 /again" may be among them.
        EXPECT_EQ(aliases.size(), 42);
      } else {
        // Running out of memory must not pass for a name that was not found, nor for any other
        // failure.
        ASSERT_EQ(rc, TAV_MSG_NO_MEMORY);
      }
    }
    // Checked after the block has closed, in failed and successful rounds alike: by then the table
    // is gone and nothing taken from the allocator may be left.
    EXPECT_EQ(alloc.live(), 0);
    EXPECT_EQ(alloc.doubleFrees, 0);
  }
  // Without this check the test would also pass if all 400 rounds ended in TAV_MSG_NO_MEMORY and
  // the complete result was never looked at.
  EXPECT_TRUE(completed);
}

}  // namespace
