#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox.h"

namespace {

const char* const kPrograms[] = {"tav_apache_ls", "tav_iplanet_ls"};

TEST(Startup, WrongArgumentCountIsAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"/srv/www"},
      {"/srv/www", "-d"},                     // "-d" removed: one argument left
      {"-d"},
      {"/srv/www", "shop", "log", "extra"},   // four positional
      {"/srv/www", "shop", "log", "extra", "-d"},
  };
  Sandbox box;
  box.install(Sandbox::conf(box.path("nowhere")).c_str());
  for (const char* program : kPrograms) {
    for (const auto& args : cases) {
      std::string shown;
      for (const auto& a : args) shown += " " + a;
      SCOPED_TRACE(std::string(program) + shown);
      RunResult r = box.run(program, args);
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("\n", r.out);  // one newline, nothing else
      EXPECT_TRUE(contains(r.err, program)) << r.err;  // usage names the program
      EXPECT_EQ("", box.log());  // no routing was set up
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
