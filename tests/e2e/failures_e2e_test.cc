// Every failing exit status of both installed programs, each with the
// records that say why: where they go (the log, or for the iPlanet tool's
// configuration messages standard error), what they name, that the first
// holds the failure's own message code, and that there are no others. On
// a terminal the failure shows there too, once.
#include <grp.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox.h"

namespace {

// The web space and the two configurations every row starts from:
//   web/www/       index.html                 shop's and localhost's root
//   web/blog/      b.txt                      blog's root
//   srv/httpd.conf                            Apache: localhost, shop,
//                                             blog:8080; /gone -> a
//                                             directory that is not there
//   bare/httpd.conf                           Apache: shop without a root
//   web/blog/loop                             a link to itself
//   dir/httpd.conf                            a directory
//   fan/httpd.conf, f1..f7.conf               Apache: each includes every
//                                             f*.conf, too many to read
//   ws/https-a/config/server.xml, obj.conf    iPlanet 6.x: shop; noobj in
//                                             a class without an object
//                                             file; lost, whose object
//                                             file is not there, and
//                                             noroot, without a root
//   inc/httpd.conf                            Apache: includes
//                                             inc/sites/*.conf, of which
//     sites/blog.conf                         blog can be read, and
//     sites/news.conf, sites/shop.conf        two FIFOs cannot
//   ws-fifo/https-a/config/server.xml         iPlanet: a FIFO
const char kHttpd[] =
    "ServerName localhost\n"
    "DocumentRoot @/web/www\n"
    "Alias /gone @/missing\n"
    "<VirtualHost *:80>\n"
    "ServerName shop\n"
    "DocumentRoot @/web/www\n"
    "</VirtualHost>\n"
    "<VirtualHost *:8080>\n"
    "ServerName blog\n"
    "DocumentRoot @/web/blog\n"
    "</VirtualHost>\n";
const char kBareHttpd[] =
    "ServerName localhost\n"
    "<VirtualHost *:80>\nServerName shop\n</VirtualHost>\n";
const char kServerXml[] =
    "<SERVER>\n"
    "<VSCLASS id=\"c\" objectfile=\"obj.conf\">\n"
    "<VS id=\"shop\">\n"
    "<PROPERTY name=\"docroot\" value=\"@/web/www\"/>\n"
    "</VS>\n"
    "</VSCLASS>\n"
    "<VSCLASS id=\"d\">\n"
    "<VS id=\"noobj\">\n"
    "<PROPERTY name=\"docroot\" value=\"@/web/www\"/>\n"
    "</VS>\n"
    "</VSCLASS>\n"
    "<VSCLASS id=\"e\" objectfile=\"missing-obj.conf\">\n"
    "<VS id=\"lost\">\n"
    "<PROPERTY name=\"docroot\" value=\"@/web/www\"/>\n"
    "</VS>\n"
    "</VSCLASS>\n"
    "<VSCLASS id=\"f\" objectfile=\"obj.conf\">\n"
    "<VS id=\"noroot\">\n"
    "</VS>\n"
    "</VSCLASS>\n"
    "</SERVER>\n";
const char kObjConf[] =
    "<Object name=\"default\">\n"
    "NameTrans fn=\"pfx2dir\" from=\"/gone\" dir=\"@/missing\"\n"
    "</Object>\n";

const char kApache[] = "tav_apache_ls";
const char kIplanet[] = "tav_iplanet_ls";

// A sandbox laid out as above, with the programs installed.
class Space {
 public:
  Space() {
    box.writeFile("web/www/index.html", "w");
    box.writeFile("web/blog/b.txt", "b");
    box.writeFile("srv/httpd.conf", at(kHttpd));
    box.writeFile("bare/httpd.conf", at(kBareHttpd));
    box.writeFile("ws/https-a/config/server.xml", at(kServerXml));
    box.writeFile("ws/https-a/config/obj.conf", at(kObjConf));
    box.mkdir("dir/httpd.conf");
    box.writeFile("inc/httpd.conf",
                  at("ServerName localhost\nInclude @/inc/sites/*.conf\n"));
    box.writeFile("inc/sites/blog.conf",
                  at("<VirtualHost *:80>\nServerName blog\n"
                     "DocumentRoot @/web/blog\n</VirtualHost>\n"));
    box.mkfifo("inc/sites/news.conf");
    box.mkfifo("inc/sites/shop.conf");
    box.mkfifo("ws-fifo/https-a/config/server.xml");
    for (const char* name : {"httpd", "f1", "f2", "f3", "f4", "f5", "f6", "f7"})
      box.writeFile("fan/" + std::string(name) + ".conf", "Include f*.conf\n");
    box.symlink(box.path("web/blog/loop"), "web/blog/loop");
    box.install(nullptr);
  }

  // "@" stands for the tree's root.
  std::string at(const std::string& text) const {
    return replaceAll(text, "@", box.root());
  }
  std::vector<std::string> args(const std::vector<std::string>& in) const {
    std::vector<std::string> out;
    for (const std::string& a : in) out.push_back(at(a));
    return out;
  }

  // quorvel.conf: null for none, "DIR" for a directory in its place, ""
  // for the one that `program` usually reads, else its text. After
  // "LINK:", prefix/etc is a link to etc-quorvel, as the packages link it,
  // and the rest as above ("LINK:" alone: no file there).
  void quorvelConf(const char* text, const std::string& program) {
    const std::string path = "prefix/etc/quorvel.conf";
    if (text != nullptr && std::string(text).compare(0, 5, "LINK:") == 0) {
      box.mkdir("etc-quorvel");
      rmdir(box.path("prefix/etc").c_str());
      box.symlink(box.path("etc-quorvel"), "prefix/etc");
      text += 5;
      if (*text == 0) return;
    }
    if (text == nullptr) return;
    if (std::string(text) == "DIR") {
      box.mkdir(path);
    } else if (text[0] == 0) {
      box.writeFile(
          path, at(program == kApache ? "[tavconfig]\ninstall-dir = @/srv\n"
                                      : "[tavconfig]\ninstall-dir = @/ws\n"));
    } else {
      box.writeFile(path, at(text));
    }
  }

  Sandbox box;
};

// Failure records in a log (ERROR and FATAL records) and on standard error
// (lines in the form "<program>: <text> [0x<code>]").
std::vector<std::string> failureRecords(const std::string& log,
                                        const std::string& err) {
  std::vector<std::string> out;
  for (const std::string& line : lines(log))
    if (contains(line, "] ERROR 0x") || contains(line, "] FATAL 0x"))
      out.push_back(line);
  for (const std::string& line : lines(err))
    if (contains(line, ": ") && contains(line, " [0x") && line.back() == ']')
      out.push_back(line);
  return out;
}

// Every failing path of both programs, with its records: the first holds
// the message code that has always stood for that failure, where one does
// (log watchers and support staff key on those codes); a clearer record
// may follow it, never stand in its place.
TEST(Failures, EveryFailingStatusLeavesItsRecordsThatSayWhy) {
  enum Where { kLog, kStderr };
  const struct Row {
    const char* what;
    const char* program;
    const char* conf;  // quorvel.conf as quorvelConf() takes it; "" for the
                       // program's usual one
    std::vector<std::string> args;
    int status;
    Where where;
    const char* code;  // the failure's own code, in the first record;
                       // null: it has none
    std::vector<std::vector<std::string>> records;  // what each one holds
    // --servers: the first line of standard output (with NAME it agrees
    // with the records); null for a listing, which prints nothing.
    const char* out = nullptr;
    // clang-format off
  } rows[] = {
      {"quorvel.conf missing", kApache, nullptr, {"@/web/www", "shop"}, 64,
       kLog, "0x35e1e0e9", {{"\"@/prefix/etc/quorvel.conf\""}}},
      {"quorvel.conf missing", kIplanet, nullptr, {"@/web/www", "shop"}, 64,
       kStderr, "0x35e1e0e9", {{"\"@/prefix/etc/quorvel.conf\""}}},
      {"quorvel.conf a directory", kApache, "DIR", {"@/web/www", "shop"}, 66,
       kLog, "0x35e1e0e9", {{"\"@/prefix/etc/quorvel.conf\""}}},
      {"stanza missing", kIplanet, "[other]\ninstall-dir = @/ws\n",
       {"@/web/www", "shop"}, 69, kStderr, "0x35e1e0ea",
       {{"[tavconfig]", "\"@/prefix/etc/quorvel.conf\""}}},
      {"key missing", kApache, "[tavconfig]\ninstall = @/srv\n",
       {"@/web/www", "shop"}, 70, kLog, "0x35e1e0eb",
       {{"\"install-dir\"", "[tavconfig]"}}},
      {"no Apache configuration", kApache, "[tavconfig]\ninstall-dir = @/web\n",
       {"@/web/www", "shop"}, 2, kLog, "0x35e1e0e9",
       {{"\"@/web/httpd.conf\" cannot be opened: No such file or directory"},
        {"0x35e1e0f4", "\"@/web/httpd.conf\"", "\"@/web/apache2.conf\"",
         "\"@/web/conf/httpd.conf\"",
         "In \"@/prefix/etc/quorvel.conf\", install-dir = \"@/web\"."}}},
      {"no Apache configuration, quorvel.conf behind a link", kApache,
       "LINK:[tavconfig]\ninstall-dir = @/web\n", {"@/web/www", "shop"}, 2,
       kLog, "0x35e1e0e9", {{"\"@/web/httpd.conf\" cannot be opened"},
        {"0x35e1e0f4",
         "In \"@/etc-quorvel/quorvel.conf\", install-dir = \"@/web\"."}}},
      {"quorvel.conf missing behind a link", kApache, "LINK:",
       {"@/web/www", "shop"}, 64, kLog, "0x35e1e0e9",
       {{"\"@/etc-quorvel/quorvel.conf\" cannot be opened: No such file"}}},
      {"key missing, quorvel.conf behind a link", kIplanet,
       "LINK:[tavconfig]\ninstall = @/ws\n", {"@/web/www", "shop"}, 70,
       kStderr, "0x35e1e0eb",
       {{"\"install-dir\"", "\"@/etc-quorvel/quorvel.conf\""}}},
      {"a relative install-dir", kApache, "[tavconfig]\ninstall-dir = srv\n",
       {"@/web/www", "shop"}, 2, kLog, "0x35e1e0e9",
       {{"\"srv/httpd.conf\" cannot be opened: install-dir is not an "
         "absolute path"},
        {"0x35e1e0fd", "The install-dir \"srv\" of "
         "\"@/prefix/etc/quorvel.conf\" is relative: it must be an absolute "
         "path."}}},
      {"a relative install-dir", kIplanet, "[tavconfig]\ninstall-dir = ws\n",
       {"@/web/www", "shop"}, 2, kStderr, "0x35e1e0e7",
       {{"\"ws\" cannot be opened"},
        {"0x35e1e0fd", "\"ws\"", "\"@/prefix/etc/quorvel.conf\"",
         "must be an absolute path"}}},
      {"--servers, a relative install-dir", kIplanet,
       "[tavconfig]\ninstall-dir = ws\n", {"--servers"}, 2, kStderr,
       "0x35e1e0e7", {{"\"ws\""}, {"0x35e1e0fd", "\"ws\""}},
       "iPlanet server instances under ws; files are named from there."},
      {"an empty install-dir", kApache, "[tavconfig]\ninstall-dir =\n",
       {"@/web/www", "shop"}, 2, kLog, "0x35e1e0e9",
       {{"\"/httpd.conf\" cannot be opened"},
        {"0x35e1e0f4", "\"/httpd.conf\"", "\"/apache2.conf\"",
         "\"/conf/httpd.conf\""}}},
      {"the configuration is too large", kApache,
       "[tavconfig]\ninstall-dir = @/fan\n", {"@/web/www", "shop"}, 2, kLog,
       "0x35e1e0e9",
       {{"cannot be opened: the configuration is too large: more than 100000 "
         "files and directories opened or passed over in one reading (at "
         "\"@/fan/f"}}},
      {"the main file cannot be opened", kApache,
       "[tavconfig]\ninstall-dir = @/dir\n", {"@/web/www", "shop"}, 2, kLog,
       "0x35e1e0e9", {{"\"@/dir/httpd.conf\" cannot be opened: Is a directory"}}},
      {"no install directory", kIplanet, "[tavconfig]\ninstall-dir = @/none\n",
       {"@/web/www", "shop"}, 2, kStderr, "0x35e1e0e7",
       {{"\"@/none\"", "does not exist"}}},
      {"no server has the name", kApache, "", {"@/web/www", "nobody"}, 2, kLog,
       "0x35e1e0e5",
       {{"\"@/srv/httpd.conf\"", "\"nobody\"",
         "Names it knows: shop, blog:8080, localhost (the main server).",
         "Files read: @/srv/httpd.conf."}}},
      {"no server has the name", kIplanet, "", {"@/web/www", "nobody"}, 2,
       kStderr, "0x35e1e19e",
       {{"\"nobody\"", "\"@/ws\"", "Instances read: https-a (6.x).",
         "Virtual servers: shop, noobj, lost, noroot."}}},
      {"included files that cannot be read", kApache,
       "[tavconfig]\ninstall-dir = @/inc\n", {"@/web/www", "shop"}, 2, kLog,
       "0x35e1e0e5",
       {{"answers to the name \"shop\". 2 files could not be read, the "
         "first \"@/inc/sites/news.conf\" (not a regular file). Names it "
         "knows: blog"}}},
      {"a server.xml that cannot be read", kIplanet,
       "[tavconfig]\ninstall-dir = @/ws-fifo\n", {"@/web/www", "shop"}, 2,
       kStderr, "0x35e1e0e9",
       {{"\"@/ws-fifo/https-a/config/server.xml\" cannot be opened: not a "
         "regular file"},
        {"0x35e1e19e", "under \"@/ws-fifo\". 1 file could not be read: "
         "\"@/ws-fifo/https-a/config/server.xml\" (not a regular file). "
         "Instances read: none."}}},
      {"--servers without an instance", kIplanet,
       "[tavconfig]\ninstall-dir = @/web\n", {"--servers"}, 2, kStderr,
       "0x35e1e1ad",
       {{"No server instance was found under \"@/web\": no entry there "
         "holds a config/server.xml that can be read."}},
       "iPlanet server instances under @/web; files are named from there."},
      {"--servers without an instance that can be read", kIplanet,
       "[tavconfig]\ninstall-dir = @/ws-fifo\n", {"--servers"}, 2, kStderr,
       "0x35e1e0e9",
       {{"\"@/ws-fifo/https-a/config/server.xml\" cannot be opened"},
        {"0x35e1e1ad", "under \"@/ws-fifo\"", "can be read. 1 file could not "
         "be read: \"@/ws-fifo/https-a/config/server.xml\" (not a regular "
         "file)."}},
       "iPlanet server instances under @/ws-fifo; files are named from "
       "there."},
      {"--servers with a name no server has", kApache, "",
       {"--servers", "nobody"}, 2, kLog, "0x35e1e0e5", {{"\"nobody\""}},
       "\"nobody\" selects no server."},
      {"--servers with a name no server has", kIplanet, "",
       {"--servers", "nobody"}, 2, kStderr, "0x35e1e19e", {{"\"nobody\""}},
       "\"nobody\" selects no server."},
      {"--servers: the server's class names no object file", kIplanet, "",
       {"--servers", "noobj"}, 2, kStderr, "0x35e1e19e",
       {{"\"noobj\""}, {"0x35e1e1a0", "its class names no object file"}},
       "\"noobj\" selects the virtual server \"noobj\" "
       "[@/ws/https-a/config/server.xml:8]"},
      {"the server chosen takes the built-in document root: a path outside it",
       kApache, "[tavconfig]\ninstall-dir = @/bare\n", {"@/web/www", "shop"},
       2, kLog, nullptr,
       {{"0x35f02125", "\"@/web/www\"", "\"@/bare/htdocs\""}}},
      {"the server's class names no object file", kIplanet, "",
       {"@/web/www", "noobj"}, 2, kStderr, "0x35e1e19e",
       {{"\"noobj\"", "\"@/ws\""},
        {"0x35e1e1a0", "\"noobj\"",
         "\"@/ws/https-a/config/server.xml\", line 8",
         "its class names no object file"}}},
      {"the server has no document root", kIplanet, "",
       {"@/web/www", "noroot"}, 2, kStderr, "0x35e1e19e",
       {{"\"noroot\"", "\"@/ws\""},
        {"0x35e1e1a0", "\"noroot\"", "it has no document root"}}},
      {"the object file is missing", kIplanet, "", {"@/web/www", "lost"}, 2,
       kStderr, "0x35e1e0e4",
       {{"\"lost\"", "\"@/ws/https-a/config/missing-obj.conf\""}}},
      {"a directory that cannot be opened", kApache, "",
       {"@/web/blog/loop", "blog:8080"}, 2, kLog, "0x35e1e0e7",
       {{"\"@/web/blog/loop\"", "too many levels of symbolic links"}}},
      {"path outside the document root", kApache, "", {"@/web/blog", "shop"},
       2, kLog, nullptr,
       {{"0x35f02125", "\"@/web/blog\"", "\"@/web/www\""}}},
      {"path outside the document root", kIplanet, "", {"@/web/blog", "shop"},
       2, kLog, nullptr,
       {{"0x35f02125", "\"@/web/blog\"", "\"@/web/www\""}}},
      {"a \"..\" after the document root", kApache, "",
       {"@/web/www/../blog", "shop"}, 2, kLog, nullptr,
       {{"0x35f02126", "\"@/web/www/../blog\"", "\"@/web/www\""}}},
      {"a \"..\" after the document root", kIplanet, "",
       {"@/web/www/../blog", "shop", "-d"}, 2, kLog, nullptr,
       {{"0x35f02126"}}},
      {"path missing", kApache, "", {"@/web/www/none", "shop"}, 2, kLog,
       nullptr,
       {{"0x35f02127", "\"@/web/www/none\" cannot be listed: No such file or "
         "directory (listing path \"@/web/www/none\")"}}},
      {"path missing, -d", kIplanet, "", {"@/web/www/none", "shop", "-d"}, 2,
       kLog, nullptr, {{"0x35f02127", "No such file or directory"}}},
      {"contents of a file", kIplanet, "", {"@/web/www/index.html", "shop"}, 2,
       kLog, nullptr,
       {{"0x35f02127", "Not a directory; use -d to describe a file"}}},
      {"contents of a file", kApache, "", {"@/web/www/index.html", "shop"}, 2,
       kLog, nullptr,
       {{"0x35f02127", "\"@/web/www/index.html\" cannot be listed: Not a "
         "directory; use -d to describe a file (listing path "
         "\"@/web/www/index.html\")"}}},
      {"a path under a file", kApache, "", {"@/web/www/index.html/x", "shop"},
       2, kLog, nullptr,
       {{"0x35f02127", "cannot be listed: Not a directory (listing path"}}},
      {"mapped directory missing", kApache, "", {"@/web/www/gone/x", "shop"},
       2, kLog, nullptr,
       {{"0x35f02127", "\"@/missing/x\" cannot be listed",
         "(listing path \"@/web/www/gone/x\")"}}},
      {"mapped directory missing", kIplanet, "", {"@/web/www/gone", "shop"}, 2,
       kLog, nullptr, {{"0x35f02127", "\"@/missing\" cannot be listed"}}},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.program) + ": " + row.what);
    Space space;  // each row in a tree of its own
    space.quorvelConf(row.conf, row.program);
    const RunResult r = space.box.run(row.program, space.args(row.args));
    EXPECT_EQ(row.status, r.status);
    if (row.out == nullptr) {
      EXPECT_EQ("", r.out);
    } else {
      const std::vector<std::string> out = lines(r.out);
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(space.at(row.out), out[0]) << r.out;
    }
    const std::string log = space.box.log();
    const std::vector<std::string> records = failureRecords(log, r.err);
    ASSERT_EQ(row.records.size(), records.size()) << "log:\n"
                                                  << log << "stderr:\n"
                                                  << r.err;
    if (row.code != nullptr) {
      EXPECT_TRUE(contains(records[0], row.code)) << records[0];
    }
    for (size_t i = 0; i < records.size(); ++i) {
      // In the right place: the log, or standard error.
      EXPECT_EQ(row.where == kLog, contains(log, records[i])) << records[i];
      for (const std::string& part : row.records[i])
        EXPECT_TRUE(contains(records[i], space.at(part)))
            << space.at(part) << "\nin: " << records[i];
    }
  }
}

TEST(Failures, UsageErrorIsPlainTextWithoutARecord) {
  const struct {
    std::vector<std::string> args;
    const char* before;  // the line before the usage; null: none
  } cases[] = {
      {{"/srv/www"}, nullptr},
      {{"-d", "/srv/www/index.html", "shop"},
       "the listing path \"-d\" begins with \"-\": no listing path does; "
       "-d, the only option of a listing, goes last"},
      {{"/srv/www", "--servers"},
       "the server name \"--servers\" begins with \"-\""},
  };
  Space space;
  space.quorvelConf("", kApache);
  for (const char* program : kPrograms) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.args[0]);
      const RunResult r = space.box.run(program, c.args);
      EXPECT_EQ(1, r.status);
      const std::vector<std::string> err = lines(r.err);
      ASSERT_EQ(c.before != nullptr ? 3u : 2u, err.size()) << r.err;
      if (c.before != nullptr) {
        EXPECT_EQ(0u, err[0].find(std::string(program) + ": ")) << err[0];
        EXPECT_TRUE(contains(err[0], c.before)) << err[0];
      }
      EXPECT_EQ(0u, err[err.size() - 2].find(std::string("Usage: ") + program))
          << r.err;
      EXPECT_EQ("", space.box.log());
    }
  }
}

bool underMemcheck() {
  const char* valgrind = getenv("QUORVEL_TEST_VALGRIND");
  return valgrind != nullptr && *valgrind == '1';
}

// On a terminal a person sees why a run failed without opening the log,
// once: the iPlanet tool's configuration messages go there anyway.
TEST(Failures, OnATerminalTheFailureShowsOnce) {
  if (underMemcheck()) GTEST_SKIP() << "the terminal would show memcheck";
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* code;
    bool logged;
    const char* conf = "";   // as quorvelConf() takes it
    const char* shows = "";  // what the line shows besides
  } cases[] = {
      {kApache, {"@/web/blog", "shop"}, "0x35f02125", true},
      {kApache, {"@/web/www", "nobody"}, "0x35e1e0e5", true},
      {kIplanet, {"@/web/www", "nobody"}, "0x35e1e19e", false},
      {kIplanet, {"@/web/www/none", "shop"}, "0x35f02127", true},
      // The cause, which a warning in the log tells, shows with the
      // failure.
      {kApache,
       {"@/web/www", "shop"},
       "0x35e1e0e5",
       true,
       "[tavconfig]\ninstall-dir = @/inc\n",
       "2 files could not be read, the first \"@/inc/sites/news.conf\" (not "
       "a regular file)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args[1]);
    Space space;
    space.quorvelConf(c.conf, c.program);
    RunOptions options;
    options.stderrTerminal = true;
    const RunResult r = space.box.run(c.program, space.args(c.args), options);
    EXPECT_EQ(2, r.status);
    const std::vector<std::string> shown = lines(r.err);
    ASSERT_EQ(1u, shown.size()) << r.err;
    EXPECT_EQ(0u, shown[0].find(std::string(c.program) + ": ")) << shown[0];
    EXPECT_TRUE(contains(shown[0], c.code)) << shown[0];
    EXPECT_TRUE(contains(shown[0], space.at(c.shows))) << shown[0];
    EXPECT_EQ(c.logged, contains(space.box.log(), c.code));
  }
}

// A log that cannot be opened for want of permission, in a directory that
// its group may write: the note on standard error says that the user must
// be in that group, and names it, since that is the usual cause (the
// packages' log directory belongs to a group of its own). Where the group
// could not write either, the note says nothing of it.
TEST(Failures, ALogThatOnlyItsGroupMayWriteNamesTheGroup) {
  if (geteuid() != 0 || !Sandbox::canRunWithoutPrivileges())
    GTEST_SKIP() << "the log directory is given to another user by root";
  const gid_t gid = 65534;
  const struct group* g = getgrgid(gid);
  const std::string group = g != nullptr ? g->gr_name : std::to_string(gid);
  const struct {
    int mode;
    bool named;
  } cases[] = {{02775, true}, {0755, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Space space;
    space.quorvelConf("", kApache);
    space.box.mkdir("logs", c.mode);
    ASSERT_EQ(0, chown(space.box.path("logs").c_str(), 65534, gid));
    RunOptions options;
    options.withoutPrivileges = true;
    const RunResult r = space.box.run(
        kApache,
        space.args({"@/web/www", "nobody", "@/logs/msg__quorvel-ls.log"}),
        options);
    EXPECT_EQ(2, r.status);
    const std::vector<std::string> err = lines(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_TRUE(
        contains(err[0], "\"" + space.box.path("logs/msg__quorvel-ls.log") +
                             "\" cannot be opened (Permission denied); "
                             "log records go to standard error"))
        << err[0];
    EXPECT_EQ(c.named,
              contains(err[0], ". The user must be in the group \"" + group +
                                   "\" to write the log in \"" +
                                   space.box.path("logs") + "\""))
        << err[0];
  }
}

// Standard output closed, full, or a pipe whose reader has gone: the
// listing (or the report) has reached nobody, which is a failure with its
// own status and one record; never a silent success or a death by SIGPIPE.
TEST(Failures, StandardOutputThatCannotBeWritten) {
  const struct {
    const char* what;
    Output output;
    const char* reason;
  } outputs[] = {
      {"closed", Output::kClosed, "Bad file descriptor"},
      {"full", Output::kFull, "No space left on device"},
      {"a pipe without a reader", Output::kBrokenPipe, "Broken pipe"},
  };
  const std::vector<std::string> commands[] = {
      {"@/web/www", "shop"},
      {"@/web/www", "shop", "-d"},
      {"--servers"},
      {"--servers", "shop"},
  };
  for (const char* program : kPrograms) {
    Space space;
    space.quorvelConf("", program);
    for (const auto& o : outputs) {
      if (o.output == Output::kFull && access("/dev/full", W_OK) != 0) continue;
      for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(std::string(program) + " " + command[0] + " " +
                     command.back() + ", standard output " + o.what);
        unlink(space.box.path("prefix/log/msg__quorvel-ls.log").c_str());
        RunOptions options;
        options.output = o.output;
        const RunResult r =
            space.box.run(program, space.args(command), options);
        EXPECT_EQ(79, r.status) << r.err;
        // One record of the output's failure, in the log (--servers of
        // the iPlanet tool also tells on standard error of the server
        // whose object file is missing).
        std::vector<std::string> records;
        for (const std::string& record : failureRecords(space.box.log(), ""))
          if (contains(record, "0x35f0204f")) records.push_back(record);
        ASSERT_EQ(1u, records.size()) << space.box.log() << r.err;
        EXPECT_FALSE(contains(r.err, "0x35f0204f")) << r.err;
        EXPECT_TRUE(contains(records[0], " ERROR 0x35f0204f ")) << records[0];
        EXPECT_TRUE(contains(records[0],
                             "The listing cannot be written to standard "
                             "output: " +
                                 std::string(o.reason) + "."))
            << records[0];
      }
    }
  }
}

// Memory runs out reading a line longer than the process may hold: the run
// ends with 12 and a record naming its command line.
TEST(Failures, MemoryExhausted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory needs no limit";
#endif
  if (underMemcheck()) GTEST_SKIP() << "memcheck runs the program itself";
  Space space;
  space.box.writeFile(
      "srv/httpd.conf",
      space.at("ServerName localhost\nDocumentRoot @/web/www\nAlias /a ") +
          std::string(4 << 20, 'x') + "\n");
  space.quorvelConf("", kApache);
  RunOptions limited;
  limited.dataLimit = 2 << 20;
  const std::vector<std::string> args = space.args({"@/web/www", "localhost"});
  EXPECT_EQ(12, space.box.run(kApache, args, limited).status);
  const std::vector<std::string> records = failureRecords(space.box.log(), "");
  ASSERT_EQ(1u, records.size()) << space.box.log();
  EXPECT_TRUE(contains(records[0], "0x35f02128")) << records[0];
  EXPECT_TRUE(contains(records[0], "\"" + args[0] + " localhost\""))
      << records[0];
  EXPECT_TRUE(contains(records[0], "0x35f0200c: Memory is exhausted"))
      << records[0];
  // Without the limit the same run lists.
  EXPECT_EQ(0, space.box.run(kApache, args).status);
}

}  // namespace
