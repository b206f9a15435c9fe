// tav_apache_ls run as installed, on small web spaces and httpd.conf files
// built in a sandbox.
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox.h"

namespace {

// Replaces every "@" in a template by the sandbox root, so configurations
// read like the ones an administrator writes.
std::string at(const Sandbox& box, const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '@') {
      out += box.root();
    } else {
      out += c;
    }
  }
  return out;
}

// The web space every test starts from:
//   main/     index.html, run.cgi (executable)       main server's root
//   shop/     shop.html, docs/ (guide.html), ab/      a virtual host's root
//   blog/     blog.html                                another one's
//   img/      logo.png                                 an alias target
//   ext/      x.txt, b/ (deep.txt), bx/                another alias target
// The server directory srv/ holds httpd.conf; quorvel.conf points at it.
class ApacheLs : public testing::Test {
 protected:
  void SetUp() override {
    box_.writeFile("main/index.html", "m");
    box_.writeFile("main/run.cgi", "#!/bin/sh\n", 0755);
    box_.writeFile("shop/shop.html", "s");
    box_.writeFile("shop/docs/guide.html", "g");
    box_.mkdir("shop/ab");
    box_.writeFile("blog/blog.html", "b");
    box_.writeFile("img/logo.png", "l");
    box_.writeFile("ext/x.txt", "x");
    box_.writeFile("ext/b/deep.txt", "d");
    box_.mkdir("ext/bx");
    box_.install(Sandbox::conf(box_.path("srv")).c_str());
  }

  void config(const std::string& text) {
    box_.writeFile("srv/httpd.conf", at(box_, text));
  }

  RunResult ls(const std::string& path, const std::string& server,
               bool describe = false) {
    std::vector<std::string> args = {at(box_, path), server};
    if (describe) args.push_back("-d");
    return box_.run("tav_apache_ls", args);
  }

  // Alias lines come first (their order is the table's), then the entries
  // of the directory (in the order the file system gives them).
  void expectListing(const RunResult& r, int status,
                     const std::vector<std::string>& aliasLines,
                     const std::vector<std::string>& entries) {
    EXPECT_EQ(status, r.status) << r.err << box_.log();
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), aliasLines.size() + entries.size()) << r.out;
    std::vector<std::string> head(out.begin(), out.begin() + aliasLines.size());
    std::vector<std::string> tail(out.begin() + aliasLines.size(), out.end());
    EXPECT_EQ(sorted(head), sorted(aliasLines)) << r.out;
    EXPECT_EQ(sorted(tail), sorted(entries)) << r.out;
  }

  Sandbox box_;
};

// Main server on localhost (resolves at once), a host on 80, one on 443, the
// same name on 8080, and one on another port.
const char kHosts[] =
    "ServerName localhost\n"
    "DocumentRoot @/main\n"
    "Alias /shared/ @/img/\n"
    "<VirtualHost *:80>\n"
    "  ServerName shop\n"
    "  DocumentRoot @/shop\n"
    "  Alias /pics @/img\n"
    "</VirtualHost>\n"
    "<VirtualHost *:443>\n"
    "  ServerName secure\n"
    "  DocumentRoot @/blog\n"
    "</VirtualHost>\n"
    "<VirtualHost *:8080>\n"
    "  ServerName shop\n"
    "  DocumentRoot @/blog\n"
    "  Alias /only8080 @/ext\n"
    "</VirtualHost>\n"
    "<VirtualHost blog>\n"
    "  DocumentRoot @/blog\n"
    "</VirtualHost>\n";

TEST_F(ApacheLs, ChoosesTheVirtualHostByNameAndPort) {
  config(kHosts);
  struct Case {
    const char* server;
    const char* path;
    int status;
    std::vector<std::string> aliases;
    std::vector<std::string> entries;
    // clang-format off
  } cases[] = {
      {"shop", "@/shop", 0, {dirLine("shared"), dirLine("pics")},
       {fileLine("shop.html"), dirLine("docs"), dirLine("ab")}},
      {"secure", "@/blog", 0, {dirLine("shared")}, {fileLine("blog.html")}},
      {"shop:8080", "@/blog", 0, {dirLine("shared"), dirLine("only8080")},
       {fileLine("blog.html")}},
      {"blog", "@/blog", 0, {dirLine("shared")}, {fileLine("blog.html")}},
      // The main server's name, on a port sections listen on: the first
      // section listening there serves it.
      {"localhost", "@/shop", 0, {dirLine("shared"), dirLine("pics")},
       {fileLine("shop.html"), dirLine("docs"), dirLine("ab")}},
      {"LocalHost", "@/shop", 0, {dirLine("shared"), dirLine("pics")},
       {fileLine("shop.html"), dirLine("docs"), dirLine("ab")}},
      {"SHOP", "@/shop", 0, {dirLine("shared"), dirLine("pics")},
       {fileLine("shop.html"), dirLine("docs"), dirLine("ab")}},
      {"localhost", "@/main", 2, {}, {}},
      // A port of 80 or 443 is not written; another port must be.
      {"shop:80", "@/shop", 2, {}, {}},
      {"secure:443", "@/blog", 2, {}, {}},
      {"shop:9090", "@/shop", 2, {}, {}},
      {"nobody", "@/main", 2, {}, {}},
      // The right server, the wrong document root.
      {"shop", "@/main", 2, {}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " " + c.path);
    expectListing(ls(c.path, c.server), c.status, c.aliases, c.entries);
  }
  EXPECT_TRUE(contains(box_.log(), "0x35e1e0e5")) << box_.log();
}

TEST_F(ApacheLs, SectionRules) {
  struct Case {
    const char* what;
    const char* conf;
    const char* server;
    const char* path;
    int status;
    std::vector<std::string> aliases;
    std::vector<std::string> entries;
    // clang-format off
  } cases[] = {
      {"a ServerName inside the section decides, with the section's port",
       "DocumentRoot @/main\nServerName localhost\n"
       "<VirtualHost 10.1.2.3:8080>\nServerName shop\nDocumentRoot @/shop\n"
       "</VirtualHost>\n",
       "shop:8080", "@/shop", 0, {}, {fileLine("shop.html"), dirLine("docs"), dirLine("ab")}},
      {"an unmatched section leaves no document root, alias or port behind",
       "DocumentRoot @/main\nServerName localhost\n"
       "<VirtualHost *:8080>\nServerName blog\nDocumentRoot @/blog\n"
       "Alias /b @/ext\n</VirtualHost>\n"
       "<VirtualHost *>\nServerName shop\n</VirtualHost>\n",
       "shop", "@/main", 0, {}, {fileLine("index.html"), execLine("run.cgi")}},
      {"two sections answer: the first serves the name, with its own aliases",
       "DocumentRoot @/main\nServerName localhost\n"
       "<VirtualHost *:80>\nServerName shop\nDocumentRoot @/shop\n"
       "Alias /one @/img\n</VirtualHost>\n"
       "<VirtualHost *:443>\nServerName shop\nDocumentRoot @/blog\n"
       "Alias /two @/ext\n</VirtualHost>\n",
       "shop", "@/shop", 0, {dirLine("one")},
       {fileLine("shop.html"), dirLine("docs"), dirLine("ab")}},
      {"a section without a name of its own answers to the main server's",
       "DocumentRoot @/main\nServerName localhost\n"
       "<VirtualHost *:80>\nDocumentRoot @/blog\n</VirtualHost>\n",
       "localhost", "@/blog", 0, {}, {fileLine("blog.html")}},
      {"a section left open is not the server; the main server is tried",
       "DocumentRoot @/main\nServerName localhost\n"
       "<VirtualHost *:80>\nServerName localhost\nDocumentRoot @/shop\n"
       "Alias /open @/img\n",
       "localhost", "@/main", 0, {}, {fileLine("index.html"), execLine("run.cgi")}},
      {"a main server without DocumentRoot has <ServerRoot>/htdocs",
       "ServerName localhost\nServerRoot @/ext/..\n<VirtualHost *:8080>\n"
       "ServerName shop\nDocumentRoot @/shop\n</VirtualHost>\n",
       "localhost", "@/htdocs", 0, {}, {fileLine("built-in.html")}},
      {"a main server on another port is named with it",
       "ServerName localhost:8000\nDocumentRoot @/main\n", "localhost:8000",
       "@/main", 0, {}, {fileLine("index.html"), execLine("run.cgi")}},
  };
  // clang-format on
  box_.writeFile("htdocs/built-in.html", "h");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config(c.conf);
    expectListing(ls(c.path, c.server), c.status, c.aliases, c.entries);
  }
}

// Aliases at the root, nested, and nested under another alias, mapped by the
// longest prefix that ends on a component boundary.
const char kAliases[] =
    "ServerName localhost\n"
    "DocumentRoot @/shop\n"
    "Alias /a/ \"@/ext/\"\n"
    "Alias /a/b @/img\n"
    "Alias /docs/api @/img\n"
    "Alias /pics @/img\n";

TEST_F(ApacheLs, AliasLinesAndMapping) {
  config(kAliases);
  struct Case {
    const char* path;
    std::vector<std::string> aliases;
    std::vector<std::string> entries;
    // clang-format off
  } cases[] = {
      {"@/shop", {dirLine("a"), dirLine("pics")},
       {fileLine("shop.html"), dirLine("docs"), dirLine("ab")}},
      {"@/shop/", {dirLine("a"), dirLine("pics")},
       {fileLine("shop.html"), dirLine("docs"), dirLine("ab")}},
      // A real directory holding an alias.
      {"@/shop/docs", {dirLine("api")}, {fileLine("guide.html")}},
      {"@/shop/docs/api", {}, {fileLine("logo.png")}},
      // /a maps to ext, whose own b/ is hidden by the longer alias /a/b.
      {"@/shop/a", {dirLine("b")}, {fileLine("x.txt"), dirLine("b"), dirLine("bx")}},
      {"@/shop/a/b", {}, {fileLine("logo.png")}},
      {"@/shop/a/b/", {}, {fileLine("logo.png")}},
      {"@/shop/a/bx", {}, {}},
      // /ab is not under /a: the real directory.
      {"@/shop/ab", {}, {}},
      // Runs of "/" count as one and "." components go, as a web server
      // takes a URL path.
      {"@/shop//", {dirLine("a"), dirLine("pics")},
       {fileLine("shop.html"), dirLine("docs"), dirLine("ab")}},
      {"@/shop/./docs", {dirLine("api")}, {fileLine("guide.html")}},
      {"@//shop//docs//api", {}, {fileLine("logo.png")}},
      {"@/shop/a/./b/.", {}, {fileLine("logo.png")}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    expectListing(ls(c.path, "localhost"), 0, c.aliases, c.entries);
  }
}

TEST_F(ApacheLs, DescribeTheEntryItself) {
  config(kAliases);
  struct Case {
    const char* path;
    int status;
    std::vector<std::string> out;
  } cases[] = {
      {"@/shop/shop.html", 0, {fileLine("shop.html")}},
      {"@/shop/docs", 0, {dirLine("docs")}},
      // An alias is described by the directory it stands for.
      {"@/shop/pics", 0, {dirLine("img")}},
      {"@/shop/a/x.txt", 0, {fileLine("x.txt")}},
      {"@/shop/missing", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RunResult r = ls(c.path, "localhost", true);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(lines(r.out), c.out);
  }
  config("ServerName localhost\nDocumentRoot @/main\n");
  RunResult r = ls("@/main/run.cgi", "localhost", true);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(lines(r.out), std::vector<std::string>{execLine("run.cgi")});
}

// A path that takes "//" or "/./" is listed as the clean one; a record
// shows it as given, and ".." stays refused.
TEST_F(ApacheLs, PathsAreTakenCleanAndShownAsGiven) {
  config(kAliases);
  RunResult r = ls("@/shop/a//nothing", "localhost");
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(contains(box_.log(),
                       "\"" + box_.path("ext/nothing") + "\" cannot be listed"))
      << box_.log();
  EXPECT_TRUE(contains(
      box_.log(), "(listing path \"" + box_.root() + "/shop/a//nothing\")"))
      << box_.log();
  r = ls("@/shop/./../blog", "localhost");
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(contains(box_.log(), "0x35f02126")) << box_.log();
  EXPECT_TRUE(contains(box_.log(), "/shop/./../blog")) << box_.log();
  EXPECT_EQ(lines(ls("@/shop/./pics", "localhost", true).out),
            std::vector<std::string>{dirLine("img")});
}

TEST_F(ApacheLs, ListingAFileKeepsTheAliasLinesAndFails) {
  config(
      "ServerName localhost\nDocumentRoot @/shop\nAlias /shop.html/x @/img\n");
  expectListing(ls("@/shop/shop.html", "localhost"), 2, {dirLine("x")}, {});
}

// The main file is the first of httpd.conf, apache2.conf (Debian) and
// conf/httpd.conf (a server root) that exists.
TEST_F(ApacheLs, MainFileIsTheFirstThatExists) {
  const std::string main = "ServerName localhost\nDocumentRoot @/main\n";
  const std::string shop = "ServerName localhost\nDocumentRoot @/shop\n";
  const struct {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    const char* path;
  } cases[] = {
      {"apache2.conf", {{"srv/apache2.conf", main}}, "@/main"},
      {"conf/httpd.conf", {{"srv/conf/httpd.conf", main}}, "@/main"},
      {"httpd.conf before the others",
       {{"srv/httpd.conf", main}, {"srv/apache2.conf", shop}},
       "@/main"},
      {"apache2.conf before conf/httpd.conf",
       {{"srv/conf/httpd.conf", shop}, {"srv/apache2.conf", main}},
       "@/main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name :
         {"srv/httpd.conf", "srv/apache2.conf", "srv/conf/httpd.conf"}) {
      unlink(box_.path(name).c_str());
    }
    for (const auto& file : c.files)
      box_.writeFile(file.first, at(box_, file.second));
    expectListing(ls(c.path, "localhost"), 0, {},
                  {fileLine("index.html"), execLine("run.cgi")});
  }

  for (const char* name :
       {"srv/httpd.conf", "srv/apache2.conf", "srv/conf/httpd.conf"}) {
    unlink(box_.path(name).c_str());
  }
  RunResult r = ls("@/main", "localhost");
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("", r.out);
  // One record names all three.
  const std::string log = box_.log();
  EXPECT_TRUE(contains(log, "0x35e1e0f4")) << log;
  for (const char* name :
       {"/srv/httpd.conf", "/srv/apache2.conf", "/srv/conf/httpd.conf"}) {
    EXPECT_TRUE(contains(log, box_.root() + name)) << log;
  }
}

// The layouts installations really have: a Debian tree (apache2.conf and
// what it includes), a RHEL one (conf/httpd.conf with ServerRoot, Define
// and IncludeOptional, relative directories).
TEST_F(ApacheLs, DebianAndRhelLayouts) {
  box_.writeFile("srv/apache2.conf",
                 at(box_,
                    "Include ports.conf\n"
                    "IncludeOptional conf-enabled/*.conf\n"
                    "IncludeOptional sites-enabled/*.conf\n"));
  box_.writeFile("srv/ports.conf", "Listen 80\n");
  box_.writeFile("srv/conf-enabled/pics.conf", at(box_, "Alias /pics @/img\n"));
  box_.writeFile("srv/sites-enabled/000-default.conf",
                 at(box_,
                    "<VirtualHost *:80>\n\tServerName localhost\n"
                    "\tDocumentRoot @/main\n</VirtualHost>\n"));
  box_.writeFile("srv/sites-enabled/shop.conf",
                 at(box_,
                    "<VirtualHost *:80>\n\tServerName shop\n"
                    "\tServerAlias www.shop *.shop.example\n"
                    "\tDocumentRoot \"@/shop\"\n</VirtualHost>\n"));
  for (const char* name : {"shop", "www.shop", "a.shop.example"}) {
    SCOPED_TRACE(name);
    expectListing(ls("@/shop", name), 0, {dirLine("pics")},
                  {fileLine("shop.html"), dirLine("docs"), dirLine("ab")});
  }
  expectListing(ls("@/main", "localhost"), 0, {dirLine("pics")},
                {fileLine("index.html"), execLine("run.cgi")});

  unlink(box_.path("srv/apache2.conf").c_str());
  box_.writeFile("srv/conf/httpd.conf",
                 at(box_,
                    "ServerRoot \"@/srv\"\nDefine web @\n"
                    "ServerName localhost\n"
                    "DocumentRoot \"${web}/main\"\n"
                    "IncludeOptional conf.d/*.conf\n"));
  box_.writeFile("srv/conf.d/blog.conf",
                 "<VirtualHost *:8080>\n    ServerName blog\n"
                 "    DocumentRoot ../blog\n    Alias /x ../ext/\n"
                 "</VirtualHost>\n");
  expectListing(ls("@/blog", "blog:8080"), 0, {dirLine("x")},
                {fileLine("blog.html")});
  expectListing(ls("@/blog/x/b", "blog:8080"), 0, {}, {fileLine("deep.txt")});
  expectListing(ls("@/main", "localhost"), 0, {},
                {fileLine("index.html"), execLine("run.cgi")});
}

// "DocumentRoot /" serves the file system from its root, and its aliases
// take URL paths as they stand.
TEST_F(ApacheLs, RootDirectoryAsDocumentRoot) {
  config("ServerName localhost\nDocumentRoot /\nAlias /pics @/img\n");
  expectListing(ls("/pics", "localhost"), 0, {}, {fileLine("logo.png")});
  expectListing(ls("@/ext/b", "localhost"), 0, {}, {fileLine("deep.txt")});
}

TEST(ApacheLsInstall, InstallDirectoryLookupCodes) {
  struct Case {
    const char* what;
    const char* conf;  // null: no quorvel.conf
    int status;
  } cases[] = {
      {"no quorvel.conf", nullptr, 0x40},
      {"no stanza", "[other]\ninstall-dir = /x\n", 0x45},
      {"no key", "[tavconfig]\nother = /x\n", 0x46},
      {"an empty install directory reads /httpd.conf",
       "[tavconfig]\ninstall-dir =\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    box.install(c.conf);
    RunResult r = box.run("tav_apache_ls", {box.root(), "localhost"});
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ("", r.out);
  }
}

TEST(ApacheLsInstall, UsageError) {
  Sandbox box;
  box.install(nullptr);
  RunResult r = box.run("tav_apache_ls", {"/srv/www"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("\n", r.out);
}

// The listing path must lie inside the document root: on a component
// boundary, and without ".." to climb out again.
TEST_F(ApacheLs, ListingPathOutsideTheDocumentRoot) {
  box_.writeFile("shop-private/secret.txt", "s");
  config("ServerName localhost\nDocumentRoot @/shop\nAlias /pics @/img\n");
  for (const char* path :
       {"@/shop-private", "@/shopx", "@/shop/../shop-private",
        "@/shop/docs/../../main", "@/shop/..", "@/main", "@"}) {
    SCOPED_TRACE(path);
    for (bool describe : {false, true}) {
      RunResult r = ls(path, "localhost", describe);
      EXPECT_EQ(2, r.status);
      EXPECT_EQ("", r.out);
    }
  }
  // Names that only begin with dots are ordinary.
  box_.mkdir("shop/..hidden");
  box_.writeFile("shop/..hidden/h.txt", "h");
  expectListing(ls("@/shop/..hidden", "localhost"), 0, {}, {fileLine("h.txt")});
  // A document root written with a final "/" is the same root.
  config("ServerName localhost\nDocumentRoot @/shop/\n");
  expectListing(ls("@/shop/docs", "localhost"), 0, {},
                {fileLine("guide.html")});
}

TEST_F(ApacheLs, LongLinesAreReadWhole) {
  const std::string pad(300, ' ');
  config("ServerName localhost\nDocumentRoot @/shop\n" + pad +
         "Alias /long @/img\n"
         "#" +
         std::string(300, 'c') + " Alias /hidden @/ext\n");
  expectListing(ls("@/shop", "localhost"), 0, {dirLine("long")},
                {fileLine("shop.html"), dirLine("docs"), dirLine("ab")});
}

TEST_F(ApacheLs, CrlfLineEndingsAndTrailingBlanks) {
  config(
      "ServerName localhost\r\nDocumentRoot @/main\r\n"
      "<VirtualHost *:8080 [::]:8080>\r\n  ServerName shop\r\n"
      "  DocumentRoot \"@/shop/\"\r\n  Alias /pics/ \"@/img/\"  \r\n"
      "  Alias /x @/ext   # the ext tree\r\n</VirtualHost>\r\n");
  expectListing(ls("@/shop", "shop:8080"), 0, {dirLine("pics"), dirLine("x")},
                {fileLine("shop.html"), dirLine("docs"), dirLine("ab")});
  expectListing(ls("@/shop/pics", "shop:8080"), 0, {}, {fileLine("logo.png")});
  expectListing(ls("@/shop/x/b", "shop:8080"), 0, {}, {fileLine("deep.txt")});
}

TEST_F(ApacheLs, KeywordsInAnyLetterCase) {
  config(
      "servername localhost\ndocumentroot @/main\n"
      "<virtualhost *:80>\nSERVERNAME blog\nDocumentROOT @/blog\n"
      "ALIAS /b @/ext\n</VIRTUALHOST>\n"
      "<VirtualHOST *:80>\nServerName shop\ndocumentRoot @/shop\n"
      "alias /pics @/img\n</virtualhost>\n");
  expectListing(ls("@/shop", "shop"), 0, {dirLine("pics")},
                {fileLine("shop.html"), dirLine("docs"), dirLine("ab")});
  expectListing(ls("@/blog", "blog"), 0, {dirLine("b")},
                {fileLine("blog.html")});
}

TEST_F(ApacheLs, Ipv6AddressesInBrackets) {
  config(
      "ServerName localhost\nDocumentRoot @/main\n"
      "<VirtualHost [2001:db8::1]:8443>\nServerName shop\n"
      "DocumentRoot @/shop\n</VirtualHost>\n"
      "<VirtualHost [::1]>\nServerName blog\nDocumentRoot @/blog\n"
      "</VirtualHost>\n");
  expectListing(ls("@/shop/docs", "shop:8443"), 0, {},
                {fileLine("guide.html")});
  expectListing(ls("@/blog", "blog"), 0, {}, {fileLine("blog.html")});
}

}  // namespace
