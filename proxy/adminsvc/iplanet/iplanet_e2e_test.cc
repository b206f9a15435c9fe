// tav_iplanet_ls end to end: the installed program on small install
// directories, checked by exit status, standard output and standard error.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox.h"

namespace {

// Also the text that the rows with a wrong argument count look for on standard error.
const char kProgram[] = "tav_iplanet_ls";

// The instance of a 6.x install: one class with an object file, holding a
// server with its own document root and one that falls back to the class's.
const char kShopXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SERVER legacyls=\"ls1\">\n"
    "  <LS id=\"ls1\" port=\"80\" servername=\"shop\"/>\n"
    "  <VSCLASS id=\"vsclass1\" objectfile=\"obj.conf\">\n"
    "    <PROPERTY name=\"docroot\" value=\"@T@/classroot\"/>\n"
    "    <VS id=\"shop\" connections=\"ls1\" mime=\"mime1\" "
    "urlhosts=\"shop\">\n"
    "      <PROPERTY name=\"docroot\" value=\"@T@/www\"/>\n"
    "    </VS>\n"
    "    <VS id=\"blog\" connections=\"ls1\" mime=\"mime1\" "
    "urlhosts=\"blog\">\n"
    "    </VS>\n"
    "  </VSCLASS>\n"
    "  <VSCLASS id=\"vsclass2\" objectfile=\"lost.conf\">\n"
    "    <VS id=\"lost\" connections=\"ls1\">\n"
    "      <PROPERTY name=\"docroot\" value=\"@T@/www\"/>\n"
    "    </VS>\n"
    "  </VSCLASS>\n"
    "  <VSCLASS id=\"vsclass3\" objectfile=\"slash.conf\">\n"
    "    <VS id=\"slash\" connections=\"ls1\">\n"
    "      <PROPERTY name=\"docroot\" value=\"@T@/www/\"/>\n"
    "    </VS>\n"
    "  </VSCLASS>\n"
    "  <VSCLASS id=\"vsclass4\" objectfile=\"obj.conf\">\n"
    "    <PROPERTY name=\"docroot\" value=\"@T@/classroot\"/>\n"
    "    <VS id=\"oneline\" connections=\"ls1\" docroot=\"@T@/www\">\n"
    "    </VS>\n"
    "    <VS id=\"after\" connections=\"ls1\">\n"
    "    </VS>\n"
    "  </VSCLASS>\n"
    "</SERVER>\n";

// Serves both vsclass1 and vsclass4. One file fits all their servers because $docroot takes the
// value of the server asked for: @T@/www for "shop", @T@/classroot for "blog". The two pfx2dir
// lines differ in quoting on purpose, and the unquoted dir ends its line, so the end of the value
// must be found without a closing quote.
const char kShopObj[] =
    "# object file of vsclass1\n"
    "<Object name=\"default\">\n"
    "NameTrans fn=\"pfx2dir\" from=\"/cgi-bin\" dir=\"@T@/mapped/cgi\" "
    "name=\"cgi\"\n"
    "NameTrans fn=pfx2dir from=/icons dir=@T@/mapped/icons\n"
    "NameTrans fn=\"document-root\" root=\"$docroot\"\n"
    "</Object>\n";

// Gives each test a fresh tree with one working 6.x instance, https-shop, beside the directories
// its roots and prefixes point to. Tests add further instances under iplanet/ or overwrite this
// one before they run the program; nothing is shared between tests, since box_ is built anew for
// each.
class IplanetLs : public ::testing::Test {
 protected:
  void SetUp() override {
    writeTemplate("iplanet/https-shop/config/server.xml", kShopXml);
    writeTemplate("iplanet/https-shop/config/obj.conf", kShopObj);
    // Has no document-root line, so the root for the server "slash" has to come from server.xml,
    // where it is written with a trailing "/".
    writeTemplate("iplanet/https-shop/config/slash.conf",
                  "<Object name=\"default\">\n"
                  "NameTrans fn=\"pfx2dir\" from=\"/cgi-bin\" "
                  "dir=\"@T@/mapped/cgi\"\n</Object>\n");
    // Entries that are no instance are passed over.
    box_.writeFile("iplanet/README", "not an instance\n");
    box_.mkdir("iplanet/bin");
    box_.writeFile("www/index.html", "<html/>\n");
    box_.writeFile("www/docs/guide.txt", "x\n");
    // Shares its first characters with www and really exists, so status 2 for it tells of the
    // component boundary rule and not of a missing entry.
    box_.writeFile("www-private/secret.txt", "x\n");
    box_.writeFile("classroot/blog.html", "x\n");
    // The execute bits matter: the listings expect execLine for this file where the others get
    // fileLine.
    box_.writeFile("mapped/cgi/run.sh", "#!/bin/sh\n", 0755);
    box_.writeFile("mapped/icons/a.png", "x");
    box_.writeFile("mapped/icons/sub/b.png", "x");
    // The configuration is how the program learns where the install directory is, and it carries
    // the absolute path of this tree.
    box_.install(Sandbox::conf(box_.path("iplanet")).c_str());
  }

  // The tree's root is known only at run time, so the constant texts write "@T@" where an absolute
  // path is needed and get the real one here.
  void writeTemplate(const std::string& relative, const std::string& text) {
    box_.writeFile(relative, replaceAll(text, "@T@", box_.root()));
  }

  // Runs with "@T@" in the arguments standing for the tree.
  RunResult run(std::vector<std::string> args) {
    // The arguments are taken by value, so the rows of a case table keep their "@T@" and can still
    // be read in a failure message.
    for (std::string& a : args) a = replaceAll(a, "@T@", box_.root());
    return box_.run(kProgram, args);
  }

  Sandbox box_;
};

// One run and what it must give. Standard output is split in two because prefix lines come in the
// order of the object file, while directory entries come in whatever order the file system returns
// them. The status is 0 for a listing, 1 for wrong arguments and 2 when the server or the path
// gives nothing.
struct Case {
  const char* what;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> head;  // first lines, in this order
  std::vector<std::string> rest;  // the lines after them, in any order
  std::vector<std::string> err;   // texts that standard error must hold
};

// Takes the tree's root apart from the case because the expected error texts may hold "@T@" too.
// Both output streams go into the trace, so a failing row can be understood without running the
// program by hand.
void check(const Case& c, const RunResult& r, const std::string& root) {
  SCOPED_TRACE(std::string(c.what) + "\nstdout:\n" + r.out + "stderr:\n" +
               r.err);
  EXPECT_EQ(c.status, r.status);
  std::vector<std::string> got = lines(r.out);
  // Has to be an ASSERT: it leaves the function on a mismatch, and the iterator arithmetic below
  // relies on there being at least head.size() lines. It also catches surplus lines.
  ASSERT_EQ(c.head.size() + c.rest.size(), got.size());
  std::vector<std::string> head(got.begin(), got.begin() + c.head.size());
  std::vector<std::string> rest(got.begin() + c.head.size(), got.end());
  std::vector<std::string> wantRest = c.rest;
  // Sorting both sides compares them without regard to order, yet a line that appears twice must
  // still be expected twice.
  std::sort(rest.begin(), rest.end());
  std::sort(wantRest.begin(), wantRest.end());
  EXPECT_EQ(c.head, head);
  EXPECT_EQ(wantRest, rest);
  // An empty err list is a demand for silence. A row that expects status 2 with no texts, such as
  // a missing entry, therefore fails if the program says anything on standard error.
  if (c.err.empty()) {
    EXPECT_EQ("", r.err);
  }
  for (const std::string& e : c.err) {
    // Looks for each text anywhere in the output, so wording around it may change without breaking
    // the row.
    EXPECT_NE(std::string::npos, r.err.find(replaceAll(e, "@T@", root)))
        << "missing on standard error: " << e;
  }
}

// Each row names a listing path in the file system and a server. The root is taken off the path to
// get the URL path, which is then matched against the prefixes: "@T@/www/icons/sub" for "shop"
// leaves "/icons/sub", the prefix "/icons" maps to @T@/mapped/icons, and the rest "/sub" is added,
// so b.png is listed. No icons directory exists under www, which means that these entries cannot
// come from the document root itself. The rows with wrong arguments expect a single empty line on
// standard output, hence the head of one empty string.
TEST_F(IplanetLs, Listings) {
  // clang-format off
  const Case cases[] = {
      {"the document root with the prefixes directly below it",
       {"@T@/www", "shop"}, 0,
       {dirLine("cgi-bin"), dirLine("icons")},
       {fileLine("index.html"), dirLine("docs")}, {}},
      {"a directory under no prefix", {"@T@/www/docs", "shop"}, 0, {},
       {fileLine("guide.txt")}, {}},
      {"a quoted prefix lists its mapped directory",
       {"@T@/www/cgi-bin", "shop"}, 0, {}, {execLine("run.sh")}, {}},
      {"an unquoted dir that ends the line maps too",
       {"@T@/www/icons", "shop"}, 0, {}, {fileLine("a.png"), dirLine("sub")},
       {}},
      {"the rest of the URL path goes on the mapped directory",
       {"@T@/www/icons/sub", "shop"}, 0, {}, {fileLine("b.png")}, {}},
      {"\"//\" counts as one \"/\", \".\" components go",
       {"@T@//www/./", "shop"}, 0, {dirLine("cgi-bin"), dirLine("icons")},
       {fileLine("index.html"), dirLine("docs")}, {}},
      {"under a prefix too",
       {"@T@/www//icons/./sub", "shop"}, 0, {}, {fileLine("b.png")}, {}},
      {"-d describes the entry itself", {"@T@/www/index.html", "shop", "-d"},
       0, {fileLine("index.html")}, {}, {}},
      {"-d on a mapped path describes the mapped directory",
       {"@T@/www/icons", "shop", "-d"}, 0, {dirLine("icons")}, {}, {}},
      {"-d on the document root prints one line, no prefix lines",
       {"@T@/www", "shop", "-d"}, 0, {dirLine("www")}, {}, {}},
      {"a log file argument is accepted",
       {"@T@/www/docs", "shop", "@T@/my.log"}, 0, {},
       {fileLine("guide.txt")}, {}},
      {"a server without its own docroot uses its class's",
       {"@T@/classroot", "blog"}, 0, {dirLine("cgi-bin"), dirLine("icons")},
       {fileLine("blog.html")}, {}},
      {"a VS with its docroot on its start line is found, with that root",
       {"@T@/www", "oneline"}, 0, {dirLine("cgi-bin"), dirLine("icons")},
       {fileLine("index.html"), dirLine("docs")}, {}},
      {"the next VS of the class does not inherit that root",
       {"@T@/classroot", "after"}, 0, {dirLine("cgi-bin"), dirLine("icons")},
       {fileLine("blog.html")}, {}},
      {"a document root written with / keeps the URL path's /",
       {"@T@/www/cgi-bin", "slash"}, 0, {}, {execLine("run.sh")}, {}},
      {"a missing entry: nothing printed", {"@T@/www/none", "shop"}, 2, {},
       {}, {}},
      {"a missing mapped path: nothing printed",
       {"@T@/www/icons/none", "shop"}, 2, {}, {}, {}},
      {"an unknown virtual server", {"@T@/www", "nosuch"}, 2, {}, {},
       {"nosuch", "@T@/iplanet"}},
      {"the id is compared exactly", {"@T@/www", "Shop"}, 2, {}, {},
       {"Shop", "@T@/iplanet"}},
      {"an object file that cannot be opened", {"@T@/www", "lost"}, 2, {},
       {}, {"lost", "@T@/iplanet/https-shop/config/lost.conf"}},
      {"a listing path outside the document root is refused",
       {"@T@/mapped/icons", "shop"}, 2, {}, {}, {}},
      {"the document root must end on a component boundary",
       {"@T@/www-private", "shop"}, 2, {}, {}, {}},
      {"a listing path shorter than the document root is refused",
       {"@T@", "shop"}, 2, {}, {}, {}},
      {"a .. component is refused", {"@T@/www/../www-private", "shop"}, 2,
       {}, {}, {}},
      {"a .. component is refused with -d too",
       {"@T@/www/docs/..", "shop", "-d"}, 2, {}, {}, {}},
      {"no arguments", {}, 1, {""}, {}, {kProgram}},
      {"one positional argument and -d", {"@T@/www", "-d"}, 1, {""}, {},
       {kProgram}},
      {"four positional arguments", {"@T@/www", "shop", "log", "more"}, 1,
       {""}, {}, {kProgram}},
  };
  // clang-format on
  for (const Case& c : cases) check(c, run(c.args), box_.root());
}

// A version 7 instance beside the 6.x one: a server found by name with a
// relative document root and an object file of its own, and one that
// answers to every host under .example, its object file's document root
// from a variable.
const char kSevenXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- Instance https-seven -->\n"
    "<server>\n"
    "  <http-listener><name>ls1</name><port>8080</port>\n"
    "    <default-virtual-server-name>store</default-virtual-server-name>\n"
    "  </http-listener>\n"
    "  <virtual-server>\n"
    "    <name>store</name>\n"
    "    <http-listener-name>ls1</http-listener-name>\n"
    "    <host>store.example</host>\n"
    "    <object-file>store-obj.conf</object-file>\n"
    "    <document-root>../../../www</document-root>\n"
    "  </virtual-server>\n"
    "  <virtual-server>\n"
    "    <name>wild</name>\n"
    "    <host>*.example</host>\n"
    "    <host>sh?p</host>\n"
    "    <document-root>$root/classroot</document-root>\n"
    "  </virtual-server>\n"
    "  <variable><name>root</name><value>@T@</value></variable>\n"
    "</server>\n";

TEST_F(IplanetLs, BothLayoutsInOneInstallDirectory) {
  writeTemplate("iplanet/https-seven/config/server.xml", kSevenXml);
  writeTemplate("iplanet/https-seven/config/store-obj.conf",
                "<Object name=\"default\">\n"
                "NameTrans fn=\"pfx2dir\" from=\"/scripts\" "
                "dir=\"@T@/mapped/cgi\"\n"
                "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\n"
                "</Object>\n");
  // Used by "wild", which names no object file of its own. $root is a variable at the server level
  // of server.xml, so the document root becomes @T@/classroot.
  writeTemplate("iplanet/https-seven/config/obj.conf",
                "<Object name=\"default\">\n"
                "NameTrans fn=pfx2dir from=/icons dir=@T@/mapped/icons\n"
                "NameTrans fn=document-root root=\"$root/classroot\"\n"
                "</Object>\n");
  // Instances that give nothing: XML that is not well-formed (several, so
  // that the directory's order puts some before the good ones; none of
  // them could define the names asked for) and a file of neither layout.
  for (int i = 0; i < 4; ++i) {
    writeTemplate("iplanet/broken" + std::to_string(i) + "/config/server.xml",
                  "<server>\n<virtual-server><name>stock</name>\n"
                  "<document-root>@T@/mapped</document-root>\n"
                  "</virtual-server>\n<log></server>\n");
  }
  // Well-formed, but its root element belongs to neither layout. It contains the word "shop" and
  // must still not answer for that server.
  writeTemplate("iplanet/odd/config/server.xml", "<config>shop</config>\n");
  // clang-format off
  const Case cases[] = {
      {"a 6.x id beats a version 7 host that matches it",
       {"@T@/www/docs", "shop"}, 0, {}, {fileLine("guide.txt")}, {}},
      {"a version 7 server by name: its relative root and its object file",
       {"@T@/www", "store"}, 0, {dirLine("scripts"), dirLine("pics")},
       {fileLine("index.html"), dirLine("docs")}, {}},
      {"a quoted pfx2dir line of that object file",
       {"@T@/www/scripts", "store"}, 0, {}, {execLine("run.sh")}, {}},
      {"an unquoted one", {"@T@/www/pics", "store"}, 0, {},
       {fileLine("a.png"), dirLine("sub")}, {}},
      {"by host, without regard to case", {"@T@/www/docs", "STORE.example"},
       0, {}, {fileLine("guide.txt")}, {}},
      {"by a wildcard host, its object file's root from a server variable",
       {"@T@/classroot", "blog.example"}, 0, {dirLine("icons")},
       {fileLine("blog.html")}, {}},
      {"nobody: every instance read, and what each is",
       {"@T@/www", "nosuch"}, 2, {}, {},
       {"\"nosuch\"", "https-shop (6.x)", "https-seven (version 7)",
        "odd (layout unknown)", "broken3 (not well-formed)",
        "@T@/iplanet/broken0/config/server.xml\" is not well-formed XML "
        "(line 5: mismatched tag)"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A copy that can be changed, because the error text is filtered before check() sees it.
    RunResult r = run(c.args);
    // Rows that fail keep their full error text, since the reports on malformed instances are
    // among the things they look for.
    if (c.status == 0) {
      // A malformed instance that the directory's order puts before the
      // answering one is reported on the way; nothing else may be said.
      std::string other;
      for (const std::string& line : lines(r.err)) {
        if (line.find("is not well-formed XML") == std::string::npos)
          other += line + "\n";
      }
      // check() then asks for an empty error text, which now means that there was nothing besides
      // those reports. How many there were is left open, as it depends on the order in which the
      // directory is read.
      r.err = other;
    }
    check(c, r, box_.root());
  }
}

TEST_F(IplanetLs, InstallDirectoryProblems) {
  // A sandbox of its own, because the fixture's box_ already has a configuration that points to a
  // good directory. Here the configuration is present and names a directory that does not exist,
  // which ends in status 2 with that path on standard error.
  Sandbox other;
  other.install(Sandbox::conf(other.path("missing")).c_str());
  RunResult r = other.run(kProgram, {other.path("www"), "shop"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_NE(std::string::npos, r.err.find(other.path("missing"))) << r.err;

  // No quorvel.conf: the stanza file's own code, and the path on stderr.
  Sandbox none;
  // A null configuration leaves quorvel.conf out of the installation.
  none.install(nullptr);
  r = none.run(kProgram, {none.path("www"), "shop"});
  // Which code it is belongs to the reader of the stanza file, so the test fixes only that it
  // differs from success, from wrong arguments and from a server or path that gives nothing.
  EXPECT_NE(0, r.status);
  EXPECT_NE(1, r.status);
  EXPECT_NE(2, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_NE(std::string::npos, r.err.find("quorvel.conf")) << r.err;
}

// A server.xml that ends inside an open class that names an object file,
// but without the wanted server; its class docroot must reach no one.
const char kDecoyXml[] =
    "<SERVER>\n"
    "  <VSCLASS id=\"c\" objectfile=\"decoy.conf\">\n"
    "    <PROPERTY name=\"docroot\" value=\"@T@/decoyroot\"/>\n"
    "    <VS id=\"decoy\">\n"
    "      <PROPERTY name=\"docroot\" value=\"@T@/decoyroot\"/>\n";

// Checks that state gathered while reading one server.xml is dropped before the next is read, and
// that a class or server does not pass its root on to one that has none. The expected error text
// of the first check is empty, so the decoys, although they stop inside open elements, must be
// passed over without a word.
TEST_F(IplanetLs, OneInstanceLeavesNothingToTheNext) {
  // Directory order is the file system's: with several decoys, some are
  // read before the instance that defines the server.
  for (int i = 0; i < 8; ++i) {
    const std::string d = "iplanet/decoy" + std::to_string(i) + "/config/";
    writeTemplate(d + "server.xml", kDecoyXml);
    // Maps the same prefix as the good obj.conf, but to decoyroot. If the object file name of a
    // decoy's open class stayed in force, the listing for "shop" would go there and run.sh would
    // not appear.
    writeTemplate(d + "decoy.conf",
                  "NameTrans fn=pfx2dir from=/cgi-bin dir=@T@/decoyroot\n");
  }
  // Makes decoyroot a real directory with an entry, so a root that leaked from a decoy could not
  // hide behind a missing path.
  box_.writeFile("decoyroot/decoy.html", "x");
  // Still found past the decoys, with its own object file.
  check({"found past files that end inside a class",
         {"@T@/www/cgi-bin", "shop"},
         0,
         {},
         {execLine("run.sh")},
         {}},
        run({"@T@/www/cgi-bin", "shop"}), box_.root());

  // What the last file read left behind is no result.
  check({"an unknown server past the decoys",
         {"@T@/decoyroot", "nosuch"},
         2,
         {},
         {},
         {"nosuch", "@T@/iplanet"}},
        run({"@T@/decoyroot", "nosuch"}), box_.root());

  // A server whose class names no docroot has none, whatever was read
  // before it.
  writeTemplate("iplanet/https-bare/config/server.xml",
                "<VSCLASS id=\"bare\" objectfile=\"obj.conf\">\n"
                "  <VS id=\"other\">\n"
                "    <PROPERTY name=\"docroot\" value=\"@T@/decoyroot\"/>\n"
                "  </VS>\n"
                "  <VS id=\"bare\">\n"
                "  </VS>\n"
                "</VSCLASS>\n");
  // The path asked for is the root of "other", which stands just before "bare" in the same class,
  // and of the decoys as well. Neither may count as the root of "bare", whose class names none.
  check({"no document root borrowed from another server or file",
         {"@T@/decoyroot", "bare"},
         2,
         {},
         {},
         {"bare", "@T@/iplanet"}},
        run({"@T@/decoyroot", "bare"}), box_.root());
}

// Instances written the way the server's own 6.1 and 7.0 samples write
// server.xml and obj.conf: variables at the server, class and virtual-server
// level, an object file's own document-root line, indented and continued
// lines, a line no request reaches, a line of another object, a virtual
// server's own object file, a conditional line, host patterns with ranges,
// alternatives and an exception, a disabled server.
const char k61Xml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE SERVER SYSTEM \"server.dtd\" [\n"
    "<!ATTLIST VARS webroot CDATA #IMPLIED docroot CDATA #IMPLIED>\n"
    "]>\n"
    "<SERVER legacyls=\"ls1\">\n"
    "  <PROPERTY name=\"accesslog\" value=\"../logs/access\"/>\n"
    "  <VARS webroot=\"@T@/web61\"/>\n"
    "  <LS id=\"ls1\" ip=\"0.0.0.0\" port=\"80\" servername=\"shop61\" "
    "defaultvs=\"shop\"/>\n"
    "  <MIME id=\"mime1\" file=\"mime.types\"/>\n"
    "  <VSCLASS id=\"vsclass1\" objectfile=\"obj.conf\">\n"
    "    <VARS docroot=\"$webroot/$id\" cgidir=\"$webroot/cgi/$id\"/>\n"
    "    <VS id=\"shop61\" connections=\"ls1\" mime=\"mime1\" "
    "urlhosts=\"shop\"/>\n"
    "    <VS connections=\"ls1\" id=\"blog61\" mime=\"mime1\" "
    "urlhosts=\"blog\" "
    "objectfile=\"blog-obj.conf\">\n"
    "      <PROPERTY name=\"docroot\" value=\"$webroot/blogdocs\"/>\n"
    "    </VS>\n"
    "  </VSCLASS>\n"
    "</SERVER>\n";

const char k61Obj[] =
    "# obj.conf of vsclass1\n"
    "<Object name=\"default\">\n"
    "AuthTrans fn=\"match-browser\" browser=\"*MSIE*\" "
    "ssl-unclean-shutdown=\"true\"\n"
    "  NameTrans fn=\"pfx2dir\" from=\"/mc-icons\" dir=\"../icons\" "
    "name=\"es-internal\"\n"
    "NameTrans fn=\"pfx2dir\" from=\"/cgi-bin\"\n"
    "    dir=\"$cgidir\" name=\"cgi\"\n"
    "NameTrans fn=\"document-root\" root=\"$docroot\"\n"
    "NameTrans fn=\"pfx2dir\" from=\"/late\" dir=\"@T@/mapped/late\"\n"
    "PathCheck fn=\"unix-uri-clean\"\n"
    "ObjectType fn=\"type-by-extension\"\n"
    "Service method=\"(GET|HEAD)\" type=\"*~magnus-internal/*\" "
    "fn=\"send-file\"\n"
    "</Object>\n"
    "<Object name=\"cgi\">\n"
    "NameTrans fn=\"pfx2dir\" from=\"/other\" dir=\"@T@/mapped/other\"\n"
    "ObjectType fn=\"force-type\" type=\"magnus-internal/cgi\"\n"
    "Service fn=\"send-cgi\"\n"
    "</Object>\n";

// The fields of the first directive are separated by tabs. Its prefix "/archive/" points to
// archive-index, which the test does not create, while a real archive directory exists in the
// document root. That is how the rows tell the URL path "/archive" from "/archive/": listing the
// former has to show old.txt from the real directory.
const char k61BlogObj[] =
    "<Object name=\"default\">\n"
    "NameTrans\tfn=\"pfx2dir\"\tfrom=\"/archive/\"\t"
    "dir=\"$webroot/archive-index\"\n"
    "<Client ip=\"10.*\">\n"
    "NameTrans fn=\"pfx2dir\" from=\"/internal\" dir=\"$webroot/internal\"\n"
    "</Client>\n"
    "NameTrans fn=\"document-root\" root=\"$docroot\"\n"
    "</Object>\n";

const char k70Xml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<server>\n"
    "  <variable><name>webroot</name><value>@T@/web7</value></variable>\n"
    "  <http-listener>\n"
    "    <name>http-listener-1</name><port>8080</port>\n"
    "    <server-name>store.example</server-name>\n"
    "    <default-virtual-server-name>store</default-virtual-server-name>\n"
    "  </http-listener>\n"
    "  <virtual-server>\n"
    "    <name>store</name>\n"
    "    <http-listener-name>http-listener-1</http-listener-name>\n"
    "    <host>store.example</host>\n"
    "    <host>www[0-9].store.(com|org)</host>\n"
    "    <host>*.store.example~admin.store.example</host>\n"
    "    <object-file>store-obj.conf</object-file>\n"
    "    <document-root>../docs</document-root>\n"
    "    <variable><name>cgidir</name><value>${webroot}/cgi/$id</value>"
    "</variable>\n"
    "  </virtual-server>\n"
    "  <virtual-server>\n"
    "    <name>admin</name>\n"
    "    <http-listener-name>http-listener-1</http-listener-name>\n"
    "    <host>admin.store.example</host>\n"
    "    <object-file>admin-obj.conf</object-file>\n"
    "    <document-root>$webroot/admin</document-root>\n"
    "  </virtual-server>\n"
    "  <virtual-server>\n"
    "    <name>old</name>\n"
    "    <enabled>false</enabled>\n"
    "    <host>*</host>\n"
    "    <document-root>../old</document-root>\n"
    "  </virtual-server>\n"
    "</server>\n";

// Has no document-root line, so the root of "store" comes from server.xml. The /beta line stands
// inside an If block, and the listing is expected to show it although no request is there to test
// the condition. Neither its directory nor ../lib/icons is created by the test: a prefix line is
// printed for a mapping whether or not its target exists.
const char k70StoreObj[] =
    "<Object name=\"default\">\n"
    "AuthTrans fn=\"match-browser\" browser=\"*MSIE*\" "
    "ssl-unclean-shutdown=\"true\"\n"
    "NameTrans fn=\"ntrans-j2ee\" name=\"j2ee\"\n"
    "NameTrans fn=\"pfx2dir\" from=\"/mc-icons\" dir=\"../lib/icons\" "
    "name=\"es-internal\"\n"
    "<If $uri =~ \"^/beta/\">\n"
    "NameTrans fn=\"pfx2dir\" from=\"/beta\" dir=\"${webroot}/beta\"\n"
    "</If>\n"
    "NameTrans fn=\"pfx2dir\" from=\"/cgi-bin\" dir=\"$cgidir\" name=\"cgi\"\n"
    "PathCheck fn=\"uri-clean\"\n"
    "ObjectType fn=\"type-by-extension\"\n"
    "Service method=\"(GET|HEAD)\" type=\"*~magnus-internal/*\" "
    "fn=\"send-file\"\n"
    "</Object>\n";

// Variables are followed through several levels. For "shop61" the server level sets webroot to
// @T@/web61, and the class builds docroot as $webroot/$id, giving @T@/web61/shop61, and cgidir as
// $webroot/cgi/$id, giving @T@/web61/cgi/shop61. "blog61" belongs to the same class but replaces
// the docroot with its own property and the object file with its own.
TEST_F(IplanetLs, InstancesWrittenLikeTheServersSamples) {
  writeTemplate("iplanet/https-shop61/config/server.xml", k61Xml);
  writeTemplate("iplanet/https-shop61/config/obj.conf", k61Obj);
  writeTemplate("iplanet/https-shop61/config/blog-obj.conf", k61BlogObj);
  writeTemplate("iplanet/https-store7/config/server.xml", k70Xml);
  writeTemplate("iplanet/https-store7/config/store-obj.conf", k70StoreObj);
  // $webroot is expanded here and gives @T@/web7/admin. The same text in server.xml's
  // document-root element stays as written, which is why the row that asks for a path with a
  // literal "$webroot" expects status 2.
  writeTemplate("iplanet/https-store7/config/admin-obj.conf",
                "<Object name=\"default\">\n"
                "NameTrans fn=\"document-root\" root=\"$webroot/admin\"\n"
                "</Object>\n");
  box_.writeFile("web61/shop61/index.html", "x");
  box_.mkdir("web61/shop61/docs");
  // Lies where cgidir leads once $id has been replaced with the server's id.
  box_.writeFile("web61/cgi/shop61/run.cgi", "#!/bin/sh\n", 0755);
  box_.writeFile("web61/blogdocs/index.html", "x");
  // Makes "archive" show up twice in the listing of the root, once as a prefix line and once as a
  // directory entry.
  box_.writeFile("web61/blogdocs/archive/old.txt", "x");
  box_.writeFile("web61/internal/a.txt", "x");
  // The target of "../icons", which is resolved from the config directory that holds the object
  // file: one step up from iplanet/https-shop61/config, then icons.
  box_.writeFile("iplanet/https-shop61/icons/logo.png", "x");
  box_.writeFile("iplanet/https-store7/docs/a.html", "x");
  box_.writeFile("web7/admin/x.html", "x");
  box_.writeFile("web7/cgi/store/s.cgi", "#!/bin/sh\n", 0755);
  // clang-format off
  const Case cases[] = {
      {"6.1: the root from the document-root line, $docroot from the "
       "class's $webroot/$id; a line after it and another object's map "
       "nothing", {"@T@/web61/shop61", "shop61"}, 0,
       {dirLine("mc-icons"), dirLine("cgi-bin")},
       {fileLine("index.html"), dirLine("docs")}, {}},
      {"a prefix continued on an indented line, its dir from a variable",
       {"@T@/web61/shop61/cgi-bin", "shop61"}, 0, {}, {execLine("run.cgi")}, {}},
      {"an indented line; its relative dir from the config directory",
       {"@T@/web61/shop61/mc-icons", "shop61"}, 0, {}, {fileLine("logo.png")},
       {}},
      {"the document-root line takes what a later line would",
       {"@T@/web61/shop61/late", "shop61"}, 2, {}, {}, {}},
      {"a server's own object file, tab-separated and conditional lines",
       {"@T@/web61/blogdocs", "blog61"}, 0,
       {dirLine("archive"), dirLine("internal")},
       {fileLine("index.html"), dirLine("archive")}, {}},
      {"a from that ends with / maps that URL path only",
       {"@T@/web61/blogdocs/archive", "blog61"}, 0, {}, {fileLine("old.txt")},
       {}},
      {"a conditional line maps", {"@T@/web61/blogdocs/internal", "blog61"}, 0,
       {}, {fileLine("a.txt")}, {}},
      {"7.0: without a document-root line, server.xml's",
       {"@T@/iplanet/https-store7/docs", "store"}, 0,
       {dirLine("mc-icons"), dirLine("beta"), dirLine("cgi-bin")},
       {fileLine("a.html")}, {}},
      {"a range and alternatives, letter case aside",
       {"@T@/iplanet/https-store7/docs/cgi-bin", "WWW3.STORE.ORG"}, 0, {},
       {execLine("s.cgi")}, {}},
      {"a pattern with an exception",
       {"@T@/iplanet/https-store7/docs", "img.store.example", "-d"}, 0,
       {dirLine("docs")}, {}, {}},
      {"the exact host before the pattern it is excepted from; variables "
       "expanded in the object file",
       {"@T@/web7/admin", "admin.store.example"}, 0, {},
       {fileLine("x.html")}, {}},
      {"but not in server.xml's <document-root>",
       {"@T@/iplanet/https-store7/config/$webroot/admin", "admin"}, 2, {},
       {}, {}},
      {"a disabled server answers nothing, and says so",
       {"@T@/iplanet/https-store7/docs", "nothing.example"}, 2, {}, {},
       {"\"nothing.example\" is not defined",
        "The virtual server \"old\" of "
        "\"@T@/iplanet/https-store7/config/server.xml\", line 26, cannot be "
        "used: it is disabled. [0x35e1e1a0]"}},
  };
  // clang-format on
  for (const Case& c : cases) check(c, run(c.args), box_.root());

  // --servers: where the document root comes from, the variables each
  // line expands, the lines no request reaches.
  const RunResult r = run({"--servers", "shop61"});
  EXPECT_EQ(0, r.status) << r.err;
  // When one server is asked for, the places are shown with the full path of the file. The listing
  // of all servers in the next test shows them from the instance directory on.
  const std::string obj = box_.path("iplanet/https-shop61/config/obj.conf");
  for (const std::string& shown :
       {"  document root " + box_.path("web61/shop61") + " [" + obj +
            ":7]\n"
            "                ($docroot = " +
            box_.path("web61/shop61") + ")\n",
        "  prefix        /cgi-bin -> " + box_.path("web61/cgi/shop61") + " [" +
            obj + ":5]\n                ($cgidir = " +
            box_.path("web61/cgi/shop61") + ")\n",
        "  not reached   /late -> " + box_.path("mapped/late") + " [" + obj +
            ":8]\n                (after the document-root line 7)\n",
        "  not reached   /other -> " + box_.path("mapped/other") + " [" + obj +
            ":14]\n                (not in the default object)\n"}) {
    // Each block is looked for by itself, so other output and the order of the blocks are not
    // fixed. Within a block the line breaks and the indentation must match exactly.
    EXPECT_TRUE(contains(r.out, shown)) << shown << "\n" << r.out;
  }
}

// --servers and servers of one class that share an object file: what is
// wrong in its lines is told once; its prefixes are shown for each server
// where its variables make them differ, else once.
TEST_F(IplanetLs, ServersOfOneClassShareTheirObjectFile) {
  box_.writeFile("iplanet/https-shop/config/server.xml",
                 replaceAll("<VSCLASS id=\"c\" objectfile=\"plain.conf\">\n"
                            "<VS id=\"a\" docroot=\"@T@/www\"/>\n"
                            "<VS id=\"b\" docroot=\"@T@/classroot\"/>\n"
                            "</VSCLASS>\n"
                            "<VSCLASS id=\"d\" objectfile=\"vars.conf\">\n"
                            "<VS id=\"c\" docroot=\"@T@/www\"/>\n"
                            "<VS id=\"d\" docroot=\"@T@/classroot\"/>\n"
                            "</VSCLASS>\n"
                            "<VSCLASS id=\"e\" objectfile=\"none.conf\">\n"
                            "<VS id=\"e\"/>\n<VS id=\"f\"/>\n</VSCLASS>\n",
                            "@T@", box_.root()));
  // Without variables the prefixes are the same for "a" and "b", so the block of "b" refers back
  // to those already shown.
  writeTemplate("iplanet/https-shop/config/plain.conf",
                "<Object name=\"default\">\nJunk fn=x\n"
                "NameTrans fn=pfx2dir from=/icons dir=@T@/mapped/icons\n"
                "</Object>\n");
  // The prefix contains $id, so the same line gives /c for one server and /d for the other, and
  // both have to be shown.
  writeTemplate("iplanet/https-shop/config/vars.conf",
                "<Object name=\"default\">\nJunk fn=x\n"
                "NameTrans fn=pfx2dir from=/$id dir=@T@/mapped/icons\n"
                "</Object>\n");
  const RunResult r = run({"--servers"});
  // An object file that cannot be read does not make the listing of servers fail.
  EXPECT_EQ(0, r.status) << r.err;
  // Puts "@T@" back in place of the tree's root, so that the expected blocks can be plain
  // constants.
  const std::string out = replaceAll(r.out, box_.root(), "@T@");
  for (const char* shown : {
           "  virtual server \"b\" [https-shop/config/server.xml:3]\n"
           "    object file   https-shop/config/plain.conf (its prefixes are "
           "shown above)\n"
           "    document root @T@/classroot [https-shop/config/server.xml:3]\n",
           "    prefix        /c -> @T@/mapped/icons "
           "[https-shop/config/vars.conf:3]\n",
           "    prefix        /d -> @T@/mapped/icons "
           "[https-shop/config/vars.conf:3]\n",
           "  virtual server \"f\" [https-shop/config/server.xml:11]\n"
           "    object file   https-shop/config/none.conf (it cannot be read, "
           "as above)\n"}) {
    EXPECT_TRUE(contains(out, shown)) << shown << "\n" << out;
  }
  // Told once for each file, whatever the servers that share it.
  const std::string log = box_.log();
  size_t junk = 0;
  for (const std::string& line : lines(log))
    if (contains(line, "unknown directive \"Junk\"")) ++junk;
  // Four servers use the two files that hold a Junk line, and the line is expected once for each
  // file: 2, not 4.
  EXPECT_EQ(2u, junk) << log;
  // "e" and "f" both name the missing none.conf, yet standard error must hold a single line.
  EXPECT_EQ(1u, lines(r.err).size()) << r.err;
}

TEST_F(IplanetLs, LongLinesAndCrlf) {
  // A 300-character comment ahead of the markers, CRLF endings, and a
  // comment line whose 256th character starts a mapping.
  const std::string pad(300, ' ');
  // Each comment takes 307 characters, 4 for its opening, 300 of padding and 3 for its end, so the
  // tags after it lie beyond the first 256 characters of their line. They are found only if lines
  // are read whole.
  writeTemplate("iplanet/https-long/config/server.xml",
                "<!--" + pad +
                    "-->  <VSCLASS id=\"l\" objectfile=\"long.conf\">\r\n"
                    "<!--" +
                    pad +
                    "-->  <VS id=\"long\">\r\n"
                    "<!--" +
                    pad +
                    "-->  <PROPERTY name=\"docroot\" value=\"@T@/www\"/>\r\n"
                    "</VS>\r\n");
  // The "#" and 254 dashes make 255 characters, so "NameTrans" starts at the 256th. A reader that
  // took the line in pieces of 255 would see the rest as a directive of its own and map /docs to
  // mapped/icons.
  writeTemplate("iplanet/https-long/config/long.conf",
                "<Object name=\"default\">\r\n#" + std::string(254, '-') +
                    "NameTrans fn=pfx2dir from=/docs dir=@T@/mapped/icons\r\n"
                    "NameTrans fn=pfx2dir from=/cgi-bin dir=@T@/mapped/cgi\r\n"
                    "</Object>\r\n");
  // guide.txt comes from the real www/docs. With the commented mapping in force, a.png and sub
  // would be listed in its place.
  check({"whole lines",
         {"@T@/www/docs", "long"},
         0,
         {},
         {fileLine("guide.txt")},
         {}},
        run({"@T@/www/docs", "long"}), box_.root());
  // The carriage return must not become part of the directory name: a path that ended in "cgi"
  // plus that character would not exist, and run.sh would not be listed.
  check({"an unquoted value before CRLF",
         {"@T@/www/cgi-bin", "long"},
         0,
         {},
         {execLine("run.sh")},
         {}},
        run({"@T@/www/cgi-bin", "long"}), box_.root());
}

}  // namespace
