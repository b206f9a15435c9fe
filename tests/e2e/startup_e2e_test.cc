#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox.h"

namespace {

std::string usageLine(const std::string& program) {
  return "Usage: " + program +
         " <listing-path> <server-name> [<log-file>] [-d]\n";
}

// "program arg1 arg2 ...", to name a case in a failure.
std::string commandLine(const char* program,
                        const std::vector<std::string>& args) {
  std::string shown = program;
  for (const auto& a : args) shown += " " + a;
  return shown;
}

TEST(Startup, WrongArgumentCountIsAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"/srv/www"},
      {"/srv/www", "-d"},  // "-d" removed: one argument left
      {"-d"},
      {"/srv/www", "shop", "log", "extra"},  // four positional
      {"/srv/www", "shop", "log", "extra", "-d"},
  };
  Sandbox box;
  box.install(Sandbox::conf(box.path("nowhere")).c_str());
  for (const char* program : kPrograms) {
    for (const auto& args : cases) {
      SCOPED_TRACE(commandLine(program, args));
      RunResult r = box.run(program, args);
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("\n", r.out);  // one newline, nothing else
      // The same plain text from both programs, for a person to read.
      EXPECT_EQ(usageLine(program) + "Try '" + program +
                    " --help' for more information.\n",
                r.err);
      EXPECT_EQ("", box.log());  // no routing was set up
    }
  }
}

TEST(Startup, HelpAndVersionOnStandardOutput) {
  Sandbox box;
  box.install(Sandbox::conf(box.path("nowhere")).c_str());
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    RunResult help = box.run(program, {"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.find(usageLine(program))) << help.out;
    for (const char* mentioned : {"--version", "--servers", "-d", "<log-file>",
                                  "quorvel.conf", "Exit status"})
      EXPECT_TRUE(contains(help.out, mentioned)) << mentioned;
    EXPECT_EQ("", help.err);

    RunResult version = box.run(program, {"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ(std::string(program) + " (quorvel-ls) " QUORVEL_VERSION "\n",
              version.out);
    EXPECT_EQ("", version.err);
  }
  EXPECT_EQ("", box.log());
}

TEST(Startup, OptionsCountOnlyAsTheWholeCommandLine) {
  // Anywhere else an option-like word is no option: a console command line
  // is never answered with help or a report. As a listing path or a server
  // name it is a usage error (neither begins with "-"); as the log file it
  // is a log file, and the listing runs (and fails here: the install
  // directory is missing).
  struct Case {
    std::vector<std::string> args;
    bool list;  // false: usage error
  } cases[] = {
      {{"--help", "shop"}, false},
      {{"/srv/www", "--help"}, false},
      {{"/srv/www", "--version", "log"}, false},
      {{"/srv/www", "shop", "--help"}, true},
      {{"/srv/www", "shop", "--version", "-d"}, true},
      {{"-d", "--help", "-d"}, false},
      {{"--help", "-d"}, false},
      {{"--version", "--help"}, false},
      {{"-h"}, false},
      {{"--HELP"}, false},
      {{"--help=all"}, false},
      {{"--versions"}, false},
      // --servers is the first of one or two arguments, or nothing.
      {{"--servers", "shop", "log"}, false},
      {{"/srv/www", "--servers"}, false},
      {{"/srv/www", "shop", "--servers"}, true},
      {{"--SERVERS"}, false},
      {{"--servers=shop"}, false},
  };
  for (const char* program : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(commandLine(program, c.args));
      Sandbox box;
      box.install(Sandbox::conf(box.path("nowhere")).c_str());
      RunResult r = box.run(program, c.args);
      if (c.list) {
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("", r.out);
      } else {
        EXPECT_EQ(1, r.status);
        EXPECT_EQ("\n", r.out);
      }
      EXPECT_FALSE(contains(r.out, "Usage")) << r.out;
    }
  }
}

// A listing path or server name that begins with "-" is a misplaced
// option, most often "-d" put first: a usage error whose first line names
// it, and no file appears where the arguments after it would have put the
// log.
TEST(Startup, ArgumentThatBeginsWithADashIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    const char* what;   // the argument named
    const char* shown;  // as the line shows it
  } cases[] = {
      {{"-d", "/srv/www/index.html", "shop"}, "listing path", "-d"},
      {{"-d", "/srv/www/index.html", "shop", "-d"}, "listing path", "-d"},
      {{"-", "shop"}, "listing path", "-"},
      {{"/srv/www", "-d", "stray.log"}, "server name", "-d"},
      {{"/srv/www", "-shop\x1b[2J"}, "server name", "-shop\\x1b[2J"},
  };
  for (const char* program : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(commandLine(program, c.args));
      Sandbox box;
      box.install(Sandbox::conf(box.path("nowhere")).c_str());
      RunResult r = box.run(program, c.args);
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("\n", r.out);
      EXPECT_EQ(std::string(program) + ": the " + c.what + " \"" + c.shown +
                    "\" begins with \"-\": no " + c.what +
                    " does; -d, the only option of a listing, goes last\n" +
                    usageLine(program) + "Try '" + program +
                    " --help' for more information.\n",
                r.err);
      EXPECT_EQ("", box.log());
      for (const char* stray : {"shop", "stray.log"})
        EXPECT_NE(0, access(box.path(stray).c_str(), F_OK)) << stray;
    }
  }
}

TEST(Startup, OnlyAnExactFinalDashDIsTheFlag) {
  // Each of these is a valid command line whose third positional argument
  // is the log path; the install directory is missing, so the Apache tool
  // logs 0x35e1e0e9 there and the run ends with the stanza file's code.
  struct Case {
    std::vector<std::string> args;
    const char* logFile;  // relative to the working directory
  } cases[] = {
      {{"/srv/www", "shop", "-d", "-d"}, "-d"},
      {{"/srv/www", "shop", "-dx"}, "-dx"},
      {{"/srv/www", "shop", "-D"}, "-D"},
      {{"/srv/www", "shop", "custom.log", "-d"}, "custom.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logFile);
    Sandbox box;
    box.install(nullptr);  // no quorvel.conf
    RunResult r = box.run("tav_apache_ls", c.args);
    EXPECT_EQ(0x40, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(contains(box.readFile(c.logFile), "35e1e0e9"))
        << box.readFile(c.logFile);
    EXPECT_EQ("", box.log());
  }
}

TEST(Startup, DefaultLogIsInTheInstallTree) {
  Sandbox box;
  box.install(nullptr);
  RunResult r = box.run("tav_apache_ls", {"/srv/www", "shop"});
  EXPECT_EQ(0x40, r.status);
  EXPECT_TRUE(contains(box.log(), "35e1e0e9")) << box.log();
  EXPECT_TRUE(contains(box.log(), box.path("prefix/etc/quorvel.conf")));
}

TEST(InstallDirectory, FailuresEndWithTheStanzaFilesCode) {
  struct Case {
    const char* name;
    const char* conf;  // null: no file; "DIR": a directory in its place
    int status;
    const char* message;
  } cases[] = {
      {"missing file", nullptr, 0x40, "35e1e0e9"},
      {"a directory", "DIR", 0x42, "35e1e0e9"},
      {"no stanza", "[other]\ninstall-dir = /x\n", 0x45, "35e1e0ea"},
      {"no key", "[tavconfig]\ninstall = /x\n", 0x46, "35e1e0eb"},
      {"key in another stanza", "[a]\ninstall-dir = /x\n[tavconfig]\n", 0x46,
       "35e1e0eb"},
  };
  for (const Case& c : cases) {
    for (const char* program : kPrograms) {
      SCOPED_TRACE(std::string(c.name) + " / " + program);
      Sandbox box;
      const bool dir = c.conf != nullptr && std::string(c.conf) == "DIR";
      box.install(dir ? nullptr : c.conf);
      if (dir) box.mkdir("prefix/etc/quorvel.conf");
      RunResult r = box.run(program, {"/srv/www", "shop"});
      EXPECT_EQ(c.status, r.status);
      EXPECT_EQ("", r.out);
      // The Apache tool logs configuration errors, the iPlanet tool
      // writes them to standard error.
      const std::string& report =
          std::string(program) == "tav_apache_ls" ? box.log() : r.err;
      EXPECT_TRUE(contains(report, c.message)) << report;
    }
  }
}

TEST(InstallDirectory, EmptyValueIsTakenAsWritten) {
  // An empty install directory gives /httpd.conf, which is not there.
  Sandbox box;
  box.install("[tavconfig]\ninstall-dir =\n");
  RunResult r = box.run("tav_apache_ls", {"/srv/www", "shop"});
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(contains(box.log(), "/httpd.conf")) << box.log();
}

}  // namespace
