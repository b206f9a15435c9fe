#include <errno.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_path.h>

#include "counting_allocator.h"
#include "tav_internal.h"
#include "test_files.h"

extern char** environ;

namespace {

const char kReportPaths[] = "KZTAV_TEST_REPORT_PATHS";

// Started again through a symbolic link, this binary only reports the paths
// it finds, before any test runs.
const bool reportedPaths = [] {
  if (getenv(kReportPaths) == nullptr) return false;
  const char* etc = tav_get_path(TAV_PATH_ETC);
  printf("%s|%s", etc != nullptr ? etc : "(null)", tav_get_path(TAV_PATH_LOG));
  fflush(stdout);
  _exit(0);
}();

std::string realExecutable() {
  char* exe = realpath("/proc/self/exe", nullptr);
  std::string text = exe != nullptr ? exe : "";
  free(exe);
  return text;
}

// Prefix of an install tree holding the executable `exe` in one of its
// directories (bin/, say).
std::string prefixOf(const std::string& exe) {
  const std::string dir = exe.substr(0, exe.rfind('/'));
  return dir.substr(0, dir.rfind('/'));
}

TEST(TavGetPath, InstallTreeOfTheRunningExecutable) {
  const std::string prefix = prefixOf(realExecutable());
  ASSERT_NE(nullptr, tav_get_path(TAV_PATH_ETC));
  EXPECT_EQ(prefix + "/etc/", tav_get_path(TAV_PATH_ETC));
  EXPECT_EQ(prefix + "/log/", tav_get_path(TAV_PATH_LOG));
  EXPECT_EQ(tav_get_path(TAV_PATH_ETC),
            tav_get_path(TAV_PATH_ETC));  // computed once, kept
  EXPECT_EQ(nullptr, tav_get_path(0));
  EXPECT_EQ(nullptr, tav_get_path(3));
}

TEST(TavGetPath, FollowsSymbolicLinksToTheRealTree) {
  // An install tree reached through a link elsewhere still finds its own
  // etc/ and log/, not those next to the link.
  TempTree box;
  box.mkdir("elsewhere/bin");
  box.symlink(realExecutable(), "elsewhere/bin/linked");
  const std::string link = box.path("elsewhere/bin/linked");

  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  setenv(kReportPaths, "1", 1);
  char* argv[] = {const_cast<char*>(link.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, link.c_str(), &actions, nullptr, argv, environ);
  unsetenv(kReportPaths);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  ASSERT_EQ(0, spawned);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string prefix = prefixOf(realExecutable());
  EXPECT_EQ(prefix + "/etc/|" + prefix + "/log/", out);
}

TEST(TavGetPath, PrefixIsTheParentOfTheExecutablesDirectory) {
  struct Case {
    const char* exe;
    const char* expected;  // null: no tree
  } const cases[] = {
      {"/opt/quorvel/bin/tav_apache_ls", "/opt/quorvel/etc/"},
      {"/usr/bin/tav_apache_ls", "/usr/etc/"},
      {"/bin/tav_apache_ls", "/etc/"},  // the root is the prefix
      {"/tav_apache_ls", "/etc/"},
      {"relative/bin/x", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    char* text = tavInstallSubdirectory(c.exe, "etc");
    if (c.expected == nullptr) {
      EXPECT_EQ(nullptr, text);
    } else {
      ASSERT_NE(nullptr, text);
      EXPECT_STREQ(c.expected, text);
    }
    free(text);
  }
}

// Only a location that does not exist (no /proc, a deleted executable)
// lets the install prefix of the build stand in: never the working
// directory or /tmp. A location that exists but cannot be read leaves the
// tree unknown, with the reason, rather than read another install's
// configuration.
TEST(TavGetPath, OnlyAMissingExecutableLetsTheBuildsPrefixStandIn) {
  const std::string etc = std::string(QUORVEL_INSTALL_PREFIX) + "/etc/";
  const std::string log = std::string(QUORVEL_INSTALL_PREFIX) + "/log/";
  ASSERT_EQ('/', etc[0]);
  TempTree box;
  box.symlink("/opt/gone/bin/tav_apache_ls (deleted)", "deleted-exe");
  box.symlink("bin/tav_apache_ls", "relative-exe");
  box.writeFile("not-a-link", "x");
  box.symlink(box.path("loop"), "loop");
  box.symlink(box.path("loop") + "/bin/tav_apache_ls", "exe-in-a-loop");
  struct Case {
    const char* what;
    std::string link;
    int error;  // 0: the build's prefix stands in
  } const cases[] = {
      {"no /proc", box.path("no-proc/self/exe"), 0},
      {"a deleted executable", box.path("deleted-exe"), 0},
      {"a link that reads as relative", box.path("relative-exe"), EINVAL},
      {"not a link", box.path("not-a-link"), EINVAL},
      {"the link behind a loop", box.path("loop/exe"), ELOOP},
      {"a target behind a loop", box.path("exe-in-a-loop"), ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tavLocateInstallTreeForTesting(c.link.c_str());
    const char* where = nullptr;
    int error = -1;
    const uint32_t located = tav_locate_install_tree(&where, &error);
    EXPECT_STREQ("/proc/self/exe", where);
    if (c.error == 0) {
      EXPECT_EQ(0u, located);
      ASSERT_NE(nullptr, tav_get_path(TAV_PATH_ETC));
      EXPECT_EQ(etc, tav_get_path(TAV_PATH_ETC));
      EXPECT_EQ(log, tav_get_path(TAV_PATH_LOG));
    } else {
      EXPECT_EQ(TAV_MSG_NOT_FOUND, located);
      EXPECT_EQ(c.error, error);
      EXPECT_EQ(nullptr, tav_get_path(TAV_PATH_ETC));
      EXPECT_EQ(nullptr, tav_get_path(TAV_PATH_LOG));
    }
  }
  tavLocateInstallTreeForTesting(nullptr);
  EXPECT_EQ(0u, tav_locate_install_tree(nullptr, nullptr));
  EXPECT_EQ(prefixOf(realExecutable()) + "/etc/", tav_get_path(TAV_PATH_ETC));
}

// Memory that runs out at any block the locating needs is a failure of its
// own: never the build's prefix, which would read another configuration.
TEST(TavGetPath, MemoryRunningOutIsNoMissingExecutable) {
  const std::string prefix = prefixOf(realExecutable());
  bool located = false;
  for (int granted = 0; !located; ++granted) {
    SCOPED_TRACE(granted);
    ASSERT_LT(granted, 20);
    CountingAllocator allocator;
    allocator.failAfter = granted;
    tavLocateInstallTreeForTesting(nullptr, &allocator);
    const uint32_t status = tav_locate_install_tree(nullptr, nullptr);
    located = status == 0;
    if (located) {
      EXPECT_EQ(prefix + "/etc/", tav_get_path(TAV_PATH_ETC));
    } else {
      EXPECT_EQ(TAV_MSG_NO_MEMORY, status);
      EXPECT_EQ(nullptr, tav_get_path(TAV_PATH_ETC));
    }
    tavLocateInstallTreeForTesting(nullptr);  // gives the blocks back
    EXPECT_EQ(0, allocator.live());
  }
}

}  // namespace
