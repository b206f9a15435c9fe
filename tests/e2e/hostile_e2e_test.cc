// Both installed programs against hostile input: files that are no files,
// binary and oversized content, NUL bytes, loops of links, paths beyond
// PATH_MAX, a log that cannot take records (standard output that cannot
// take the listing is a table of the failures test). Each run must end in
// time, with its exit status and a record (or, for the iPlanet tool's
// configuration errors, a message on standard error) that says why.
//
// The tests may run as root, whom file modes do not stop: the unreadable
// cases then run the programs without any capability (setpriv), and are
// skipped where that is not possible.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox.h"

namespace {

using namespace std::string_literals;

// Each run is cut off long before the sandbox's own limit: a hang is one of
// the faults looked for.
const int kRunSeconds = 20;

const char kApache[] = "tav_apache_ls";
const char kIplanet[] = "tav_iplanet_ls";

// What a file in the tree is turned into.
enum class Kind {
  kFifo,  // a FIFO without a writer: opening it to read may block
  kDirectory,
  kDevice,      // a link to /dev/zero, which never ends
  kLinkLoop,    // a link to itself
  kUnreadable,  // mode 000
  kReadFails,   // a link to /proc/self/mem: a regular file that opens, and
                // whose reading from its start fails (EIO)
};

struct KindCase {
  Kind kind;
  const char* name;
  const char* reason;  // as the messages give it
  int stanzaStatus;    // quorvel.conf as this: the stanza file's code
};
const KindCase kKinds[] = {
    {Kind::kFifo, "a FIFO", "not a regular file", 0x42},
    {Kind::kDirectory, "a directory", "Is a directory", 0x42},
    {Kind::kDevice, "a device", "not a regular file", 0x42},
    {Kind::kLinkLoop, "a loop of links", "Too many levels of symbolic links",
     0x42},
    {Kind::kUnreadable, "an unreadable file", "Permission denied", 0x41},
    {Kind::kReadFails, "a file whose reading fails", "Input/output error",
     0x43},
};

// Makes any path that holds it longer than PATH_MAX.
const std::string kLong(4200, 'L');

// A sandbox with both servers' configurations:
//   web/index.html, web/sub/loop (a link to itself), img/logo.png
//   apache/httpd.conf             virtual host "shop" on web/, /pics -> img
//   iplanet/https-shop/config/    server.xml (virtual server "shop" on
//                                 web/) and obj.conf (/pics -> img)
// quorvel.conf points at apache/ or iplanet/ as the program needs.
class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.writeFile("web/index.html", "x");
    box_.symlink(box_.path("web/sub/loop"), "web/sub/loop");
    box_.writeFile("img/logo.png", "x");
    writeConfigurations();
    box_.install(nullptr);
  }

  // The three server configuration files as they start out, whatever was
  // put in their place.
  void writeConfigurations() {
    const std::string files[][2] = {
        {"apache/httpd.conf", httpdConf("")},
        {"iplanet/https-shop/config/server.xml", serverXml("obj.conf")},
        {"iplanet/https-shop/config/obj.conf", objConf("")},
    };
    for (const auto& file : files) {
      remove(file[0]);
      box_.writeFile(file[0], file[1]);
    }
  }

  // httpd.conf with `extra` in the main configuration.
  std::string httpdConf(const std::string& extra) const {
    return "ServerName localhost\nDocumentRoot " + box_.path("web") + "\n" +
           extra + "<VirtualHost *:80>\nServerName shop\nDocumentRoot " +
           box_.path("web") + "\nAlias /pics " + box_.path("img") +
           "\n</VirtualHost>\n";
  }
  std::string serverXml(const std::string& objectFile) const {
    return "<VSCLASS id=\"c\" objectfile=\"" + objectFile +
           "\">\n<VS id=\"shop\">\n<PROPERTY name=\"docroot\" value=\"" +
           box_.path("web") + "\"/>\n</VS>\n</VSCLASS>\n";
  }
  // obj.conf with `extra` before its mapping, in its default object.
  std::string objConf(const std::string& extra) const {
    return "<Object name=\"default\">\n" + extra +
           "NameTrans fn=\"pfx2dir\" from=\"/pics\" dir=\"" + box_.path("img") +
           "\"\n</Object>\n";
  }

  // Points quorvel.conf at `installDir` (default: the program's own tree).
  void configure(const char* program, std::string installDir = "") {
    if (installDir.empty())
      installDir =
          box_.path(program == std::string(kApache) ? "apache" : "iplanet");
    box_.writeFile("prefix/etc/quorvel.conf", Sandbox::conf(installDir));
  }

  // Puts `kind` in the place of `relative`.
  void make(Kind kind, const std::string& relative) {
    const std::string path = box_.path(relative);
    unlink(path.c_str());
    switch (kind) {
      case Kind::kFifo: box_.mkfifo(relative); break;
      case Kind::kDirectory: box_.mkdir(relative); break;
      case Kind::kDevice: box_.symlink("/dev/zero", relative); break;
      case Kind::kLinkLoop: box_.symlink(path, relative); break;
      case Kind::kUnreadable: box_.writeFile(relative, "x\n", 0); break;
      case Kind::kReadFails: box_.symlink("/proc/self/mem", relative); break;
    }
  }
  void remove(const std::string& relative) {
    const std::string path = box_.path(relative);
    if (unlink(path.c_str()) != 0) rmdir(path.c_str());
  }

  RunResult run(const char* program, const std::vector<std::string>& args) {
    RunOptions options;
    options.timeoutSeconds = kRunSeconds;
    options.withoutPrivileges = true;
    return box_.run(program, args, options);
  }

  // The Apache tool reports configuration errors in the log, the iPlanet
  // tool on standard error.
  std::string report(const char* program, const RunResult& r) const {
    return program == std::string(kApache) ? box_.log() : r.err;
  }
  void clearLog() { remove("prefix/log/msg__quorvel-ls.log"); }

  static bool skip(Kind kind) {
    return kind == Kind::kUnreadable && !Sandbox::canRunWithoutPrivileges();
  }

  Sandbox box_;
};

// The listing of web/ for server "shop": the alias (or prefix) /pics, then
// the entries.
std::vector<std::string> shopListing() {
  return {dirLine("pics"), fileLine("index.html"), dirLine("sub")};
}

// quorvel.conf as each kind: the stanza file's own status, and the
// "cannot be opened" message with the reason.
TEST_F(Hostile, QuorvelConfThatIsNoRegularFile) {
  for (const char* program : kPrograms) {
    for (const KindCase& k : kKinds) {
      if (skip(k.kind)) continue;
      SCOPED_TRACE(std::string(program) + ", quorvel.conf is " + k.name);
      clearLog();
      make(k.kind, "prefix/etc/quorvel.conf");
      const RunResult r = run(program, {box_.path("web"), "shop"});
      EXPECT_EQ(k.stanzaStatus, r.status);
      EXPECT_EQ("", r.out);
      const std::string text = report(program, r);
      EXPECT_TRUE(contains(text, "0x35e1e0e9")) << text;
      EXPECT_TRUE(contains(text, "/quorvel.conf\" cannot be opened: " +
                                     std::string(k.reason) + "."))
          << text;
      remove("prefix/etc/quorvel.conf");
    }
  }
}

// httpd.conf and the object file as each kind, or behind a path longer than
// PATH_MAX: "not found" at once, the message naming the file and the
// reason (a directory as httpd.conf no longer reads as "no server matches").
TEST_F(Hostile, ServerConfigurationThatIsNoRegularFile) {
  struct File {
    const char* program;
    const char* relative;
    const char* code;
  } const files[] = {
      {kApache, "apache/httpd.conf", "0x35e1e0e9"},
      {kIplanet, "iplanet/https-shop/config/obj.conf", "0x35e1e0e4"},
  };
  for (const File& f : files) {
    for (const KindCase& k : kKinds) {
      if (skip(k.kind)) continue;
      SCOPED_TRACE(std::string(f.relative) + " is " + k.name);
      writeConfigurations();
      clearLog();
      make(k.kind, f.relative);
      configure(f.program);
      const RunResult r = run(f.program, {box_.path("web"), "shop"});
      EXPECT_EQ(2, r.status);
      EXPECT_EQ("", r.out);
      const std::string text = report(f.program, r);
      EXPECT_TRUE(contains(text, f.code)) << text;
      EXPECT_TRUE(contains(text, k.reason)) << text;
      EXPECT_FALSE(contains(text, "0x35e1e0e5")) << text;
    }
  }
  // Paths over PATH_MAX, through the install directory (httpd.conf) and
  // the object-file name in server.xml.
  writeConfigurations();
  clearLog();
  configure(kApache, box_.path("apache/" + kLong + "/.."));
  RunResult r = run(kApache, {box_.path("web"), "shop"});
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(contains(box_.log(), "cannot be opened: File name too long."))
      << box_.log().substr(0, 300);
  box_.writeFile("iplanet/https-shop/config/server.xml",
                 serverXml(kLong + "/../obj.conf"));
  configure(kIplanet);
  r = run(kIplanet, {box_.path("web"), "shop"});
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(contains(r.err, "0x35e1e0e4")) << r.err.substr(0, 300);
  EXPECT_TRUE(contains(r.err, "(File name too long).")) << r.err.substr(0, 300);
}

// An included file that cannot be read, whatever the reason of its own, is
// skipped with a warning naming it, the Include and why; none of its lines
// is taken, and the reading goes on. (An included directory stands for the
// files in it.)
TEST_F(Hostile, IncludedFileThatIsNoRegularFile) {
  configure(kApache);
  for (const KindCase& k : kKinds) {
    if (skip(k.kind) || k.kind == Kind::kDirectory) continue;
    SCOPED_TRACE(std::string("the included file is ") + k.name);
    clearLog();
    box_.writeFile("apache/httpd.conf", httpdConf("Include bad.conf\n"));
    make(k.kind, "apache/bad.conf");
    const RunResult r = run(kApache, {box_.path("web"), "shop"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(sorted(shopListing()), sorted(lines(r.out)));
    EXPECT_TRUE(contains(box_.log(), " WARNING 0x35e1e0f1 ")) << box_.log();
    EXPECT_TRUE(contains(
        box_.log(), "httpd.conf\", line 3: \"" + box_.path("apache/bad.conf") +
                        "\" cannot be read (" + k.reason + "); it is skipped."))
        << box_.log();
    // A name no server answers to, perhaps the one the file defines: the
    // failure's record names the file and why, as the warning did.
    clearLog();
    EXPECT_EQ(2, run(kApache, {box_.path("web"), "bad"}).status);
    EXPECT_TRUE(contains(box_.log(), "\"bad\". 1 file could not be read: \"" +
                                         box_.path("apache/bad.conf") + "\" (" +
                                         k.reason + ")."))
        << box_.log();
    remove("apache/bad.conf");
  }
  // So does one for an included directory that cannot be read.
  if (!Sandbox::canRunWithoutPrivileges()) return;
  clearLog();
  box_.writeFile("apache/httpd.conf", httpdConf("Include sites/\n"));
  box_.mkdir("apache/sites", 0);
  EXPECT_EQ(2, run(kApache, {box_.path("web"), "bad"}).status);
  EXPECT_TRUE(contains(box_.log(), "1 file could not be read: \"" +
                                       box_.path("apache/sites") +
                                       "\" (Permission denied)."))
      << box_.log();
  remove("apache/sites");
}

// A run that finds no descriptor left to open a configuration file fails
// (exit 2, a record naming the file), as it would for want of memory: the
// file says nothing of itself, and a listing without it (an include's
// aliases, the instance that defines the server) would be the wrong one.
TEST_F(Hostile, DescriptorsRunningOut) {
  if (getenv("QUORVEL_TEST_VALGRIND") != nullptr) {
    GTEST_SKIP() << "memcheck needs descriptors of its own";
  }
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
  // Each program behind a script that leaves it $FEW descriptors: 3 to 19
  // taken, and no more than $FEW above them.
  for (const char* program : kPrograms) {
    box_.writeFile("prefix/bin/few-" + std::string(program),
                   "#!/bin/bash\n"
                   "for fd in {3..19}; do eval \"exec $fd</dev/null\"; done\n"
                   "ulimit -n $((20 + FEW)) || exit 125\n"
                   "exec \"${0%/*}/" +
                       std::string(program) + "\" \"$@\"\n",
                   0755);
  }
  // A chain of includes, each holding its file open: the log is opened by
  // the warning of the first line, and the third level finds no
  // descriptor.
  std::string chain = "Include none.conf\nInclude c1.conf\n";
  for (int i = 1; i <= 20; ++i) {
    box_.writeFile("apache/c" + std::to_string(i) + ".conf",
                   "Include c" + std::to_string(i + 1) + ".conf\n");
  }
  box_.writeFile("apache/httpd.conf", httpdConf(chain));
  // Beside the instance that defines the server, another one read first or
  // later: either way a server.xml finds no descriptor while the install
  // directory is open.
  box_.writeFile("iplanet/https-other/config/server.xml",
                 "<VSCLASS id=\"c\" objectfile=\"obj.conf\">\n"
                 "<VS id=\"other\">\n</VS>\n</VSCLASS>\n");
  const struct {
    const char* program;
    const char* few;
  } cases[] = {
      {kApache, "FEW=3"},
      {kIplanet, "FEW=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    configure(c.program);
    clearLog();
    RunOptions options;
    options.timeoutSeconds = kRunSeconds;
    options.env = {c.few};
    const RunResult r = box_.run("few-" + std::string(c.program),
                                 {box_.path("web"), "shop"}, options);
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_EQ("", r.out);
    const std::string text = report(c.program, r);
    EXPECT_TRUE(contains(text, " 0x35e1e0e9 ") ||
                contains(text, "[0x35e1e0e9]"))
        << text;
    EXPECT_TRUE(contains(text, "cannot be opened: Too many open files."))
        << text;
    // Not passed over: no warning of a skipped include, no walk on to the
    // next instance and its "not found".
    EXPECT_FALSE(contains(text, "0x35e1e0f1")) << text;
    EXPECT_FALSE(contains(text, "0x35e1e19e")) << text;
  }
}

// Memory that runs out while a configuration file is read fails the run
// with 12, as anywhere else: an included file read only in part, or an
// instance's server.xml that may define the server, would otherwise give
// the listing of another server, or one without its aliases.
TEST_F(Hostile, MemoryRunningOutWhileReadingFailsTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory needs no limit";
#endif
  if (getenv("QUORVEL_TEST_VALGRIND") != nullptr) {
    GTEST_SKIP() << "memcheck runs the program itself";
  }
  // An include whose one Alias line does not fit.
  box_.writeFile("apache/big.conf", "Alias /big " + box_.path("img") +
                                        std::string(8 << 20, 'x') + "\n");
  box_.writeFile("apache/httpd.conf", httpdConf("Include big.conf\n"));
  // An instance read before or after the one whose host answers the name,
  // with a token expat cannot hold (a server of another name: without the
  // limit, the host answers).
  remove("iplanet/https-shop/config/server.xml");
  box_.writeFile("iplanet/https-host/config/server.xml",
                 "<server><virtual-server><name>web</name>"
                 "<host>shop</host><document-root>" +
                     box_.path("web") +
                     "</document-root></virtual-server></server>\n");
  box_.writeFile("iplanet/https-host/config/obj.conf", objConf(""));
  box_.writeFile("iplanet/https-big/config/server.xml",
                 "<server><virtual-server><name>other</name><document-root>" +
                     std::string(32 << 20, 'd') +
                     "</document-root></virtual-server></server>\n");
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    configure(program);
    clearLog();
    RunOptions options;
    options.timeoutSeconds = kRunSeconds;
    options.dataLimit = 4 << 20;
    const RunResult r = box_.run(program, {box_.path("web"), "shop"}, options);
    EXPECT_EQ(12, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(contains(box_.log() + r.err, "0x35f0200c"))
        << box_.log() << r.err;
    // Not passed over: no warning of a skipped include, no other server.
    EXPECT_FALSE(contains(box_.log(), "0x35e1e0f1")) << box_.log();
    // Without the limit both list.
    EXPECT_EQ(0, run(program, {box_.path("web"), "shop"}).status);
  }
}

// Whether the walk of the install directory `dir` meets the entry `a`
// before `b` (directory order is the file system's).
bool readBefore(const std::string& dir, const std::string& a,
                const std::string& b) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool before = false;
  while (dirent* e = readdir(d)) {
    if (e->d_name == a) before = true;
    if (e->d_name == b) break;
  }
  closedir(d);
  return before;
}

// A server.xml that is no regular file is reported and passed over: the
// walk goes on to the other instances, and never hangs on a FIFO. One that
// opens but cannot be read whole may define the server: where the walk
// reads it before the instance that defines it, no server is chosen.
TEST_F(Hostile, ServerXmlThatIsNoRegularFile) {
  configure(kIplanet);
  for (const KindCase& k : kKinds) {
    if (skip(k.kind)) continue;
    SCOPED_TRACE(std::string("server.xml is ") + k.name);
    // Beside the instance that defines the server: still found, whichever
    // comes first in the directory.
    make(k.kind, "iplanet/https-stray/config/server.xml");
    RunResult r = run(kIplanet, {box_.path("web"), "shop"});
    if (k.kind == Kind::kReadFails &&
        readBefore(box_.path("iplanet"), "https-stray", "https-shop")) {
      EXPECT_EQ(2, r.status) << r.err;
      EXPECT_EQ("", r.out);
      EXPECT_TRUE(contains(r.err,
                           "https-shop/config/server.xml\", line 2, "
                           "but \"" +
                               box_.path("iplanet/https-stray/config/"
                                         "server.xml") +
                               "\" cannot be read whole and may define "
                               "it too: no server is chosen. "
                               "[0x35e1e1a5]"))
          << r.err;
    } else {
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ(sorted(shopListing()), sorted(lines(r.out)));
    }
    if (!r.err.empty()) {
      EXPECT_TRUE(
          contains(r.err, "https-stray/config/server.xml\" cannot be opened: " +
                              std::string(k.reason)))
          << r.err;
    }
    // Alone: reported, then the server is not found.
    make(k.kind, "iplanet/https-shop/config/server.xml");
    r = run(kIplanet, {box_.path("web"), "shop"});
    EXPECT_EQ(2, r.status);
    EXPECT_TRUE(
        contains(r.err, "https-shop/config/server.xml\" cannot be opened: " +
                            std::string(k.reason)))
        << r.err;
    EXPECT_TRUE(contains(r.err, "0x35e1e19e")) << r.err;
    // The record that the server is not found counts both, with why.
    EXPECT_TRUE(contains(r.err, ". 2 files could not be read, the first \"" +
                                    box_.path("iplanet/https-")))
        << r.err;
    EXPECT_TRUE(contains(r.err, "/config/server.xml\" (" +
                                    std::string(k.reason) +
                                    "). Instances read: "))
        << r.err;
    remove("iplanet/https-stray/config/server.xml");
    remove("iplanet/https-shop/config/server.xml");
    box_.writeFile("iplanet/https-shop/config/server.xml",
                   serverXml("obj.conf"));
  }
  // An install directory behind a path over PATH_MAX cannot be walked.
  configure(kIplanet, box_.path("iplanet/" + kLong + "/.."));
  const RunResult r = run(kIplanet, {box_.path("web"), "shop"});
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(contains(r.err, "0x35e1e0e7")) << r.err.substr(0, 200);
  EXPECT_TRUE(contains(r.err, "The directory path is too long."))
      << r.err.substr(0, 200);
}

// A server.xml that is not well-formed, or cannot be read whole, is no
// file of another layout, and no other instance answers for a name it may
// define: the name is answered here only by a host of another instance,
// which a server of that name, or a host of its own, would beat. Where its
// text cannot define the name, the other instance answers.
TEST_F(Hostile, AServerXmlThatCannotBeReadLetsNoOtherInstanceAnswer) {
  configure(kIplanet);
  remove("iplanet/https-shop/config/server.xml");
  box_.writeFile("iplanet/https-host/config/server.xml",
                 "<server><virtual-server><name>web</name>"
                 "<host>shop</host><host>*.example</host><document-root>" +
                     box_.path("web") +
                     "</document-root></virtual-server></server>\n");
  box_.writeFile("iplanet/https-host/config/obj.conf", objConf(""));
  const std::string broken = box_.path("iplanet/https-bad/config/server.xml");
  // clang-format off
  const struct {
    const char* what;
    std::string content;
    const char* name;
    int status;
    const char* why;  // in the record of the server not chosen, or null
  } cases[] = {
      {"an XML declaration left open",
       "<?xml version=\"1.0\"?\n<server><virtual-server><name>shop</name>"
       "</virtual-server></server>\n", "shop", 2, "is not well-formed XML"},
      {"a bad document type before 6.x lines",
       "<!DOCTYPE SERVER [ junk ]>\n<SERVER>\n<VSCLASS objectfile=\"o\">\n"
       "<VS id=\"shop\">\n</VS>\n</VSCLASS>\n</SERVER>\n", "shop", 2,
       "is not well-formed XML"},
      {"a host of its own before a mismatched tag",
       "<server><virtual-server><name>x</name><host>a.example</host>"
       "</virtual-server><log></lag></server>\n", "a.example", 2,
       "is not well-formed XML"},
      {"a character reference that may spell the name",
       "<server><virtual-server><name>sh&#111;p</name></virtual-server>"
       "<log></lag></server>\n", "shop", 2, "is not well-formed XML"},
      {"nothing that can define the name",
       "<server><virtual-server><name>other</name></virtual-server>"
       "<log></lag></server>\n", "shop", 0, nullptr},
      {"no XML and nothing of a layout", "junk, not a configuration\n",
       "shop", 0, nullptr},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    box_.writeFile("iplanet/https-bad/config/server.xml", c.content);
    const RunResult r = run(kIplanet, {box_.path("web"), c.name});
    EXPECT_EQ(c.status, r.status) << r.err;
    if (c.why == nullptr) {
      EXPECT_EQ(sorted(shopListing()), sorted(lines(r.out)));
      EXPECT_FALSE(contains(r.err, "0x35e1e1a5")) << r.err;
      continue;
    }
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(contains(r.err, "\"" + broken + "\" is not well-formed XML ("))
        << r.err;
    EXPECT_TRUE(contains(r.err, "The name \"" + std::string(c.name) +
                                    "\" is answered by the virtual server "
                                    "\"web\" of \"" +
                                    box_.path("iplanet/https-host/config/"
                                              "server.xml") +
                                    "\", line 1, but \"" + broken + "\" " +
                                    c.why +
                                    " and may define it too: no server is "
                                    "chosen. [0x35e1e1a5]"))
        << r.err;
  }
}

// A 6.x virtual server that closes itself (<VS .../>) ends there: the
// next one's document root is not its own.
TEST_F(Hostile, ASelfClosingVsEndsItsMatch) {
  configure(kIplanet);
  box_.writeFile("other/o.txt", "x");
  box_.writeFile("iplanet/https-shop/config/server.xml",
                 "<VSCLASS id=\"c\" objectfile=\"obj.conf\">\n"
                 "<VS id=\"shop\" docroot=\"" +
                     box_.path("web") +
                     "\"/>\n"
                     "<VS id=\"next\" docroot=\"" +
                     box_.path("other") + "\">\n</VS>\n</VSCLASS>\n");
  RunResult r = run(kIplanet, {box_.path("web"), "shop"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(sorted(shopListing()), sorted(lines(r.out)));
  r = run(kIplanet, {"--servers", "shop"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(contains(r.out, "document root " + box_.path("web") + " ["))
      << r.out;
  EXPECT_FALSE(contains(r.out, box_.path("other"))) << r.out;
}

// Variables and tokens that once multiplied time or memory: a variable of
// 1 MB used 200,000 times (2.1 GB), 100,000 variables with 32,000 uses
// (97 s), an attribute of 64 MB (a minute of processor time). Each run
// ends well in time, in a quarter of a gigabyte of data (the attribute:
// what holding it takes, some times its size), and lists.
TEST_F(Hostile, VariablesAndTokensThatAmplifyEndInTime) {
  configure(kIplanet);
  std::string uses;
  for (int i = 0; i < 200000; ++i) uses += "$big";
  std::string variables;
  std::string manyUses = "/";
  for (int i = 0; i < 100000; ++i) {
    variables += "<variable><name>v" + std::to_string(i) +
                 "</name><value>x</value></variable>\n";
  }
  for (int i = 0; i < 32000; ++i) manyUses += "$v" + std::to_string(i * 3);
  const std::string server = "<server>\n";
  const std::string seven =
      "<virtual-server><name>seven</name>"
      "<document-root>" +
      box_.path("web") + "</document-root></virtual-server>\n</server>\n";
  // clang-format off
  const struct {
    const char* what;
    std::string serverXml;
    std::string objectFile;
    const char* logged;  // in the log
    unsigned long dataLimit;
  } cases[] = {
      {"a variable of 1 MB used 200,000 times",
       server + "<variable><name>big</name><value>" +
           std::string(1 << 20, 'b') + "</value></variable>\n" + seven,
       "<Object name=\"default\">\nNameTrans fn=pfx2dir from=/big dir=\"" +
           uses + "\"\n</Object>\n",
       "...\" is taken as written: expanded text too long \"big\".",
       256ul << 20},
      {"100,000 variables and 32,000 uses",
       server + variables + seven,
       "<Object name=\"default\">\nNameTrans fn=pfx2dir from=/many dir=\"" +
           manyUses + "\"\n</Object>\n",
       nullptr, 256ul << 20},
      {"an attribute of 64 MB",
       server + "<log note=\"" + std::string(64 << 20, 'a') + "\"/>\n" +
           seven,
       objConf(""), nullptr, 512ul << 20},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearLog();
    box_.writeFile("iplanet/https-seven/config/server.xml", c.serverXml);
    box_.writeFile("iplanet/https-seven/config/obj.conf", c.objectFile);
    RunOptions options;
    options.timeoutSeconds = kRunSeconds;
    options.withoutPrivileges = true;
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own memory needs none
    options.dataLimit = c.dataLimit;
#endif
    const RunResult r =
        box_.run(kIplanet, {box_.path("web"), "seven"}, options);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_FALSE(lines(r.out).empty());
    if (c.logged != nullptr) {
      EXPECT_TRUE(contains(box_.log(), c.logged)) << box_.log().substr(0, 400);
    }
  }
}

// Content no configuration should hold: binary data, NUL bytes, a line of
// 10 MB, 100,000 mappings. Lines with NUL bytes are ignored with a warning
// naming file and line; everything else is read as text.
TEST_F(Hostile, HostileContentOfConfigurationFiles) {
  std::string binary;
  uint32_t seed = 12345;
  for (int i = 0; i < 65536; ++i) {
    seed = seed * 1103515245u + 12345u;
    binary += static_cast<char>(seed >> 24);
  }
  const std::string hugeLine = "#" + std::string(10 << 20, 'c') + "\n";
  std::string defines = "Define A x\n";
  for (int i = 0; i < 200000; ++i)
    defines += "Define V" + std::to_string(i) + " " + box_.path("img") + "\n";
  for (int i = 0; i < 40; ++i) defines += "Define A ${A}${A}\n";
  std::string aliases, mappings;
  for (int i = 0; i < 100000; ++i) {
    aliases += "Alias /a" + std::to_string(i) + " " + box_.path("img") + "\n";
    mappings += "NameTrans fn=\"pfx2dir\" from=\"/m" + std::to_string(i) +
                "\" dir=\"" + box_.path("img") + "\"\n";
  }
  const std::string httpd = "apache/httpd.conf";
  const std::string obj = "iplanet/https-shop/config/obj.conf";
  const std::string xml = "iplanet/https-shop/config/server.xml";
  const std::string conf = "prefix/etc/quorvel.conf";
  const std::vector<std::string> plain = {fileLine("index.html"),
                                          dirLine("sub")};
  // clang-format off
  struct Case {
    const char* what;
    const char* program;
    std::string relative;
    std::string content;
    std::string server;
    int status;
    std::vector<std::string> out;  // in any order; empty: see lineCount
    size_t lineCount;
    std::string report;   // in the log (Apache) or on standard error
    std::string warning;  // in the log, both programs
  } const cases[] = {
      {"binary httpd.conf", kApache, httpd, binary, "shop", 2, {}, 0,
       "0x35e1e0e5", "is ignored: it holds a NUL byte"},
      {"binary obj.conf: no mapping, the plain listing", kIplanet, obj, binary,
       "shop", 0, plain, 0, "", "is ignored: it holds a NUL byte"},
      {"binary server.xml", kIplanet, xml, binary, "shop", 2, {}, 0,
       "0x35e1e19e", "is ignored: it holds a NUL byte"},
      {"binary quorvel.conf", kApache, conf, binary, "shop", 0x45, {}, 0,
       "0x35e1e0ea", "is ignored: it holds a NUL byte"},
      // "ServerName sh\0op" must not answer to "sh".
      {"a NUL byte in a ServerName line", kApache, httpd,
       httpdConf("") + "<VirtualHost *:80>\nServerName sh\0op\n"
                       "DocumentRoot /\n</VirtualHost>\n"s,
       "sh", 2, {}, 0, "0x35e1e0e5", "httpd.conf\", line 9, is ignored"},
      // Read up to the NUL, this would map /nul to "/".
      {"a NUL byte in a pfx2dir line", kIplanet, obj,
       "NameTrans fn=pfx2dir from=/nul dir=/\0junk\n"s + objConf(""), "shop",
       0, shopListing(), 0, "", "obj.conf\", line 1, is ignored"},
      {"a NUL byte in the install-dir key", kApache, conf,
       "[tavconfig]\ninstall-dir\0x = /\n"s, "shop", 0x46, {}, 0, "0x35e1e0eb",
       "quorvel.conf\", line 2, is ignored"},
      {"a 10 MB line in httpd.conf", kApache, httpd, hugeLine + httpdConf(""),
       "shop", 0, shopListing(), 0, "", ""},
      {"a 10 MB line in obj.conf", kIplanet, obj, hugeLine + objConf(""),
       "shop", 0, shopListing(), 0, "", ""},
      {"a 10 MB line in server.xml", kIplanet, xml,
       "<!--" + hugeLine + "-->\n" + serverXml("obj.conf"), "shop", 0,
       shopListing(), 0, "", ""},
      {"100,000 Alias lines", kApache, httpd, httpdConf(aliases), "shop", 0,
       {}, 100003, "", ""},
      {"100,000 pfx2dir lines", kIplanet, obj, objConf(mappings), "shop", 0,
       {}, 100003, "", ""},
      // Each Define once looked through every earlier one (92 s), and a
      // value that doubles itself grew until memory ran out: a table, and
      // expanded lines bounded to 64 KiB.
      {"200,000 Define lines, a value doubled forty times", kApache, httpd,
       httpdConf(defines + "Alias /last ${V199999}\n"), "shop", 0,
       {dirLine("last"), dirLine("pics"), fileLine("index.html"),
        dirLine("sub")}, 0, "",
       "httpd.conf\", line 200019, is ignored: it is longer than 65536 bytes "
       "once its variables are expanded."},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeConfigurations();
    configure(c.program);
    clearLog();
    box_.writeFile(c.relative, c.content);
    const RunResult r = run(c.program, {box_.path("web"), c.server});
    EXPECT_EQ(c.status, r.status) << r.err.substr(0, 300);
    if (c.lineCount != 0) {
      EXPECT_EQ(c.lineCount, lines(r.out).size());
    } else {
      EXPECT_EQ(sorted(c.out), sorted(lines(r.out)));
    }
    if (!c.report.empty()) {
      const std::string text = report(c.program, r);
      EXPECT_TRUE(contains(text, c.report)) << text.substr(0, 300);
    }
    if (!c.warning.empty()) {
      EXPECT_TRUE(contains(box_.log(), " WARNING 0x35f02050 ")) << box_.log();
      EXPECT_TRUE(contains(box_.log(), c.warning)) << box_.log();
    }
  }
}

// Apache configurations that mislead or explode: files that include each
// other (they fan out factorially: eight such files name about 880,000
// files, most of them on the chain of Includes that names them), a
// pattern of ten thousand "./" parts (a walk that recursed once a part
// overflowed the stack on it), a pattern past PATH_MAX, ServerRoot ""
// before a relative Include (which must not be looked for in the working
// directory, the sandbox's root), a snippet included twice, an absolute
// Include with a final "/". Each ends in time with its outcome and a log
// of a few lines.
TEST_F(Hostile, ApacheIncludesThatExplodeOrMislead) {
  configure(kApache);
  const std::string img = box_.path("img");
  const auto fanOut = [](int n) {
    std::vector<std::pair<std::string, std::string>> files;
    const std::string dir = "apache/fan" + std::to_string(n) + "/";
    for (int i = 1; i <= n; ++i) {
      files.push_back({dir + "f" + std::to_string(i) + ".conf",
                       "Include fan" + std::to_string(n) + "/*.conf\n"});
    }
    return files;
  };
  std::string dots = "Include " + box_.path("apache/dots/");
  for (int i = 0; i < 10000; ++i) dots += "./";
  std::vector<std::string> withRight = shopListing();
  withRight.push_back(dirLine("right"));
  const std::string tooLarge =
      "the configuration is too large: more than 100000 files and "
      "directories opened or passed over in one reading";
  // clang-format off
  const struct Case {
    const char* what;
    std::string extra;  // in httpd.conf, before the virtual host
    std::vector<std::pair<std::string, std::string>> files;
    int status;
    std::vector<std::string> out;
    std::vector<std::string> log;  // each in the log
  } cases[] = {
      {"eight files that each include all of them", "Include fan8/*.conf\n",
       fanOut(8), 2, {},
       {" ERROR 0x35e1e0e9 ", tooLarge, " WARNING 0x35e1e0f3 ",
        " WARNING 0x35f02130 ", "more records of 0x35e1e0f3"}},
      {"nine files that each include all of them", "Include fan9/*.conf\n",
       fanOut(9), 2, {}, {" ERROR 0x35e1e0e9 ", tooLarge}},
      {"a pattern of ten thousand \"./\" parts", dots + "*.conf\n",
       {{"apache/dots/right.conf", "Alias /right " + img + "\n"}}, 0,
       withRight, {}},
      {"a pattern longer than PATH_MAX",
       "Include " + box_.path("apache/" + kLong) + "/*.conf\n", {}, 0,
       shopListing(),
       {" WARNING 0x35e1e0f1 ",
        "/*.conf\" cannot be read (File name too long); it is skipped."}},
      {"ServerRoot \"\" before a relative Include",
       "ServerRoot \"\"\nInclude extra.conf\n",
       {{"apache/extra.conf", "Alias /right " + img + "\n"},
        {"extra.conf", "Alias /wrong " + img + "\n"}}, 0, withRight,
       {" WARNING 0x35f02050 ",
        "httpd.conf\", line 3, is ignored: an empty ServerRoot names no "
        "directory."}},
      {"a snippet included twice, the section's alias again",
       "Include pics.conf\nInclude pics.conf\n",
       {{"apache/pics.conf", "Alias /pics " + img + "\n"}}, 0, shopListing(),
       {}},
      {"an absolute Include with a final \"/\"",
       "Include " + box_.path("apache/extra.conf") + "/\n",
       {{"apache/extra.conf", "Alias /right " + img + "\n"}}, 0, withRight,
       {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearLog();
    box_.writeFile("apache/httpd.conf", httpdConf(c.extra));
    for (const auto& file : c.files) box_.writeFile(file.first, file.second);
    // The fan-outs end in about a second, a few under the sanitizers; the
    // cut-off leaves room for a loaded machine and is far below the minutes
    // they take when nothing bounds them.
    RunOptions options;
    options.timeoutSeconds = 60;
    options.withoutPrivileges = true;
    const RunResult r = box_.run(kApache, {box_.path("web"), "shop"}, options);
    EXPECT_EQ(c.status, r.status) << r.err;
    EXPECT_EQ(sorted(c.out), sorted(lines(r.out)));
    const std::string log = box_.log();
    for (const std::string& part : c.log)
      EXPECT_TRUE(contains(log, part)) << part << "\n" << log.substr(0, 2000);
    // Ten warnings of a kind at most, and their count.
    EXPECT_LE(lines(log).size(), 14u) << log.substr(0, 2000);
    for (const auto& file : c.files) remove(file.first);
  }
  writeConfigurations();
}

// --servers reads a configuration more than once (the Apache tool reads it
// through for its last ServerRoot first, with its records muted): a line it
// ignores is still told once per file and line, like every other record.
TEST_F(Hostile, ServersTellsAnIgnoredLineOnce) {
  // clang-format off
  struct Case {
    const char* program;
    std::string relative;
    std::string content;
    std::vector<std::string> args;
  } const cases[] = {
      {kApache, "apache/httpd.conf", httpdConf("Alias /x\0y /z\n"s),
       {"--servers"}},
      {kApache, "apache/httpd.conf", httpdConf("Alias /x\0y /z\n"s),
       {"--servers", "shop"}},
      {kIplanet, "iplanet/https-shop/config/obj.conf",
       objConf("NameTrans fn=pfx2dir from=/x\0y dir=/z\n"s), {"--servers"}},
      {kIplanet, "iplanet/https-shop/config/obj.conf",
       objConf("NameTrans fn=pfx2dir from=/x\0y dir=/z\n"s),
       {"--servers", "shop"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args.back());
    writeConfigurations();
    configure(c.program);
    clearLog();
    box_.writeFile(c.relative, c.content);
    const RunResult r = run(c.program, c.args);
    EXPECT_EQ(0, r.status) << r.err;
    size_t told = 0;
    for (const std::string& line : lines(box_.log()))
      if (contains(line, " WARNING 0x35f02050 ")) ++told;
    EXPECT_EQ(1u, told) << box_.log();
  }
}

// Names with a C1 control (the CSI, U+009B, which drives a terminal like
// ESC "[") and a byte of no UTF-8 sequence reach no terminal raw: --servers,
// the messages on standard error and the log show them escaped, as they
// show ESC.
TEST_F(Hostile, ControlCharactersOfNamesAreShownEscaped) {
  const std::string csi = "\xc2\x9b";
  box_.writeFile("apache/httpd.conf",
                 httpdConf("<VirtualHost *:80>\nServerName a" + csi +
                           "b\nServerAlias x\x9by e\x1bsc\nDocumentRoot " +
                           box_.path("web") + "\n</VirtualHost>\n" +
                           "<VirtualHost *:8" + csi +
                           "1>\nServerName p\n"
                           "</VirtualHost>\n"));
  box_.writeFile("iplanet/https-shop/config/server.xml",
                 "<VSCLASS id=\"c\" objectfile=\"obj.conf\">\n<VS id=\"v" +
                     csi + "w\">\n<PROPERTY name=\"docroot\" value=\"" +
                     box_.path("web") + "\"/>\n</VS>\n</VSCLASS>\n");
  const auto raw = [](const std::string& text) {
    return contains(text, "\x9b") || contains(text, "\x1b");
  };
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    configure(program);
    const bool apache = program == std::string(kApache);
    const std::string names = apache ? "a\\xc2\\x9bb" : "v\\xc2\\x9bw";
    RunResult r = run(program, {"--servers"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(contains(r.out, names)) << r.out;
    if (apache) {
      EXPECT_TRUE(contains(r.out, "x\\x9by")) << r.out;
      EXPECT_TRUE(contains(r.out, "e\\x1bsc")) << r.out;
      // The port of a section, also where it labels a line.
      EXPECT_TRUE(contains(r.out, "on port 8\\xc2\\x9b1 ")) << r.out;
    }
    EXPECT_FALSE(raw(r.out)) << r.out;

    clearLog();
    r = run(program, {box_.path("web"), "nobody"});
    EXPECT_EQ(2, r.status);
    const std::string text = report(program, r);
    EXPECT_TRUE(contains(text, names)) << text;
    EXPECT_FALSE(raw(r.err + box_.log())) << r.err << box_.log();
  }
}

// A log that cannot take records: the listing is unaffected, the records go
// to standard error after a note that says why.
TEST_F(Hostile, LogThatCannotTakeRecords) {
  box_.mkdir("locked", 0);
  struct Case {
    const char* what;
    std::string log;
    std::string note;
    bool needsModes;
  } const cases[] = {
      {"a FIFO without a reader", "log.fifo",
       "cannot be opened (No such device or address)", false},
      {"a directory", "log.dir", "cannot be opened (Is a directory)", false},
      {"a device that is full", "/dev/full",
       "cannot be written to \"/dev/full\" (No space left on device)", false},
      {"a loop of links", "log.loop",
       "cannot be opened (Too many levels of symbolic links)", false},
      {"a path over 4096 characters", kLong + "/msg.log",
       "cannot be opened (File name too long)", false},
      {"in an unreadable directory", "locked/msg.log",
       "cannot be opened (Permission denied)", true},
  };
  box_.mkfifo("log.fifo");
  box_.mkdir("log.dir");
  box_.symlink(box_.path("log.loop"), "log.loop");
  for (const char* program : kPrograms) {
    configure(program);
    for (const Case& c : cases) {
      if (c.needsModes && !Sandbox::canRunWithoutPrivileges()) continue;
      SCOPED_TRACE(std::string(program) + ", the log is " + c.what);
      const std::string log = c.log[0] == '/' ? c.log : box_.path(c.log);
      // A listing that goes well; then one that logs (a directory that is a
      // loop of links cannot be listed).
      RunResult r = run(program, {box_.path("web"), "shop", log});
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ(sorted(shopListing()), sorted(lines(r.out)));
      r = run(program, {box_.path("web/sub/loop"), "shop", log});
      EXPECT_EQ(2, r.status);
      const std::vector<std::string> err = lines(r.err);
      ASSERT_EQ(2u, err.size()) << r.err;
      EXPECT_TRUE(contains(err[0], c.note)) << err[0];
      EXPECT_TRUE(contains(err[1], " ERROR 0x35e1e0e7 ")) << err[1];
    }
  }
  EXPECT_EQ("", box_.log());
}

// The default log is in the install tree: a link planted in its place is
// refused, not written through.
TEST_F(Hostile, DefaultLogRefusesALink) {
  configure(kApache);
  box_.symlink(box_.path("elsewhere.log"), "prefix/log/msg__quorvel-ls.log");
  const RunResult r = run(kApache, {box_.path("web/sub/loop"), "shop"});
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(
      contains(r.err, "cannot be opened (Too many levels of symbolic links)"))
      << r.err;
  EXPECT_TRUE(contains(r.err, " ERROR 0x35e1e0e7 ")) << r.err;
  EXPECT_EQ("", box_.readFile("elsewhere.log"));
}

// Listing paths that cannot be listed: "not found" and a record of why.
TEST_F(Hostile, ListingPathThatCannotBeListed) {
  box_.mkdir("web/locked", 0);
  std::string deep = "web";
  while (deep.size() < 4200) deep += "/dir";
  struct Case {
    const char* what;
    std::string path;
    const char* reason;
    bool needsModes;
  } const cases[] = {
      {"an unreadable directory", "web/locked",
       "Permission to open the directory is denied.", true},
      {"a loop of links", "web/sub/loop",
       "The directory path has too many levels of symbolic links.", false},
      {"a path over 4096 characters", deep, "The directory path is too long.",
       false},
  };
  for (const char* program : kPrograms) {
    configure(program);
    for (const Case& c : cases) {
      if (c.needsModes && !Sandbox::canRunWithoutPrivileges()) continue;
      SCOPED_TRACE(std::string(program) + ", " + c.what);
      clearLog();
      const RunResult r = run(program, {box_.path(c.path), "shop"});
      EXPECT_EQ(2, r.status) << r.err;
      EXPECT_EQ("", r.out);
      EXPECT_TRUE(contains(box_.log(), " ERROR 0x35e1e0e7 ")) << box_.log();
      EXPECT_TRUE(contains(box_.log(), c.reason)) << box_.log();
    }
  }
}

}  // namespace
