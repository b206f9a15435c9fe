#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kz_svc_testing.h"
#include "log_records.h"
#include "test_files.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Logs as the programs do (attributes 0x20), from "src/listing.cc" line 42.
#define LOG(handle, types, code, ...)                                        \
  kz_svc_printf_withfile(handle, "src/listing.cc", 42, types, 0, 0x20, code, \
                         ##__VA_ARGS__)

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kz_svc_reset_for_tests();
    kz_svc_set_program_name("/opt/q/bin/tav_apache_ls");
  }
  // Closes the log files before the tree goes.
  void TearDown() override { kz_svc_reset_for_tests(); }

  std::string path(const std::string& name) const { return tree_.path(name); }

  // The five routing calls of the programs' start-up.
  void routeLikeThePrograms(const std::string& log) {
    std::string first = "FATAL:FILE:" + log;
    for (const char* routing :
         {first.c_str(), "ERROR:GOESTO:FATAL", "WARNING:GOESTO:FATAL",
          "NOTICE:GOESTO:FATAL", "NOTICE_VERBOSE:DISCARD:-"}) {
      uint32_t status = 1;
      kz_svc_routing(routing, &status);
      ASSERT_EQ(status, 0u) << routing;
    }
  }

  uint32_t route(const std::string& routing) {
    uint32_t status = 1;
    kz_svc_routing(routing.c_str(), &status);
    return status;
  }

  TempTree tree_;
};

TEST_F(LogTest, RecordCarriesEveryFieldAndTheArguments) {
  std::string log = path("msg.log");
  routeLikeThePrograms(log);
  LOG(kz_tav_config_svc_handle, "%s%s%x", TAV_MSG_DIR_OPEN, "/srv/www",
      "Permission denied.", 0x35f02047u);
  LOG(kz_tav_svc_handle, "%s%s%d", TAV_MSG_ENTRY_UNREADABLE, "/srv/x",
      "No such file", -2);

  std::vector<std::string> lines = ::lines(readFile(log));
  ASSERT_EQ(lines.size(), 2u);
  const std::string program =
      "tav_apache_ls[" + std::to_string(getpid()) + "] ";
  EXPECT_EQ(afterTimeStamp(lines[0]),
            program +
                "ERROR 0x35e1e0e7 listing.cc:42 tav_config: The directory "
                "\"/srv/www\" cannot be opened. Permission denied. Status: "
                "0x35f02047.");
  EXPECT_EQ(afterTimeStamp(lines[1]),
            program +
                "ERROR 0x35f02005 listing.cc:42 tav: The type and "
                "permissions of \"/srv/x\" cannot be read: No such file "
                "(error -2).");
}

TEST_F(LogTest, ArgumentsWithLineBreaksStayOnOneLine) {
  std::string log = path("msg.log");
  routeLikeThePrograms(log);
  LOG(kz_tav_config_svc_handle, "%s%s", TAV_MSG_CONFIG_OPEN,
      "a\nb\rc\td\\e\x01"
      "f\x7f",
      "x");
  kz_svc_printf_withfile(kz_tav_svc_handle, "dir/evil\nname.cc", 7, "", 0, 0x20,
                         TAV_MSG_NOT_FOUND);
  std::vector<std::string> lines = ::lines(readFile(log));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(
      lines[0].find("\"a\\nb\\rc\\td\\\\e\\x01f\\x7f\" cannot be opened: x."),
      std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(" evil\\nname.cc:7 tav: "), std::string::npos)
      << lines[1];
}

// A record is cut, never split: past 8 KiB in a regular file, past PIPE_BUF
// in a FIFO, which takes only that much from one write whole.
TEST_F(LogTest, OverlongRecordIsCutNotSplit) {
  std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const struct {
    std::string log;
    size_t argument;
    size_t most;  // bytes of the record, newline included
    bool cut;
  } cases[] = {
      {path("msg.log"), 20000, 8192, true},
      {path("msg.log"), 7000, 8192, false},
      {fifo, 20000, PIPE_BUF, true},
      {fifo, 7000, PIPE_BUF, true},
      {fifo, 3000, PIPE_BUF, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log + ", " + std::to_string(c.argument));
    kz_svc_reset_log_for_tests();
    unlink(path("msg.log").c_str());
    routeLikeThePrograms(c.log);
    std::string huge(c.argument, 'x');
    LOG(kz_tav_config_svc_handle, "%s%s", TAV_MSG_CONFIG_OPEN, huge.c_str(),
        "x");
    std::string text;
    if (c.log == fifo) {
      char buffer[16384];
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) text.assign(buffer, static_cast<size_t>(n));
    } else {
      text = readFile(c.log);
    }
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.size(), c.most);
    ASSERT_EQ(::lines(text).size(), 1u);
    EXPECT_EQ(text.substr(text.size() - 5), c.cut ? "x...\n" : ": x.\n");
  }
  close(reader);
}

TEST_F(LogTest, GoestoIsFollowedWhenTheRecordIsWritten) {
  std::string first = path("first.log");
  std::string second = path("second.log");
  ASSERT_EQ(route("FATAL:FILE:" + first), 0u);
  ASSERT_EQ(route("WARNING:GOESTO:FATAL"), 0u);
  ASSERT_EQ(route("ERROR:GOESTO:WARNING"), 0u);   // ERROR -> WARNING -> FATAL
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);  // an ERROR
  // Re-routing the end of the chain moves every level that goes there.
  ASSERT_EQ(route("FATAL:FILE:" + second), 0u);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NO_MEMORY);       // a FATAL
  LOG(kz_tav_svc_handle, "", TAV_MSG_RESOLVE_FAILED);  // a WARNING

  std::vector<std::string> inFirst = ::lines(readFile(first));
  std::vector<std::string> inSecond = ::lines(readFile(second));
  ASSERT_EQ(inFirst.size(), 1u);
  EXPECT_NE(inFirst[0].find(" ERROR 0x35f02002 "), std::string::npos);
  ASSERT_EQ(inSecond.size(), 2u);
  EXPECT_NE(inSecond[0].find(" FATAL 0x35f0200c "), std::string::npos);
  EXPECT_NE(inSecond[1].find(" WARNING 0x35f0204c "), std::string::npos);
}

TEST_F(LogTest, GoestoLoopFallsBackToStandardError) {
  ASSERT_EQ(route("FATAL:FILE:" + path("msg.log")), 0u);
  ASSERT_EQ(route("ERROR:GOESTO:WARNING"), 0u);
  ASSERT_EQ(route("WARNING:GOESTO:ERROR"), 0u);
  StreamCapture capture(stderr);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
  std::vector<std::string> lines = ::lines(capture.text());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" ERROR 0x35f02002 "), std::string::npos);
  EXPECT_FALSE(exists(path("msg.log")));
}

TEST_F(LogTest, DiscardedLevelsWriteNothing) {
  std::string log = path("msg.log");
  routeLikeThePrograms(log);
  StreamCapture capture(stderr);
  // Verbose notices are discarded by the programs' routing.
  LOG(kz_tav_svc_handle, "", TAV_MSG_DIR_NOT_FOUND);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_A_DIR);
  EXPECT_FALSE(exists(log));  // not even created
  // So is any level routed, directly or through GOESTO, to DISCARD.
  ASSERT_EQ(route("FATAL:DISCARD:-"), 0u);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NO_MEMORY);
  LOG(kz_tav_svc_handle, "%s", TAV_MSG_USAGE, "tav_apache_ls");
  EXPECT_FALSE(exists(log));
  EXPECT_EQ(capture.text(), "");
}

TEST_F(LogTest, EveryLevelGoesToStandardErrorBeforeRouting) {
  StreamCapture capture(stderr);
  LOG(kz_tav_svc_handle, "%s", TAV_MSG_USAGE, "tav_apache_ls");
  LOG(kz_tav_svc_handle, "", TAV_MSG_DIR_NOT_FOUND);  // NOTICE_VERBOSE
  std::vector<std::string> lines = ::lines(capture.text());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" ERROR 0x35f02124 listing.cc:42 tav: Usage: "
                          "tav_apache_ls <listing-path> <server-name> "
                          "[<log-file>] [-d]"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(" NOTICE_VERBOSE 0x35f02033 "), std::string::npos);
}

// Arguments that would crash if read as the catalogue's types ("%s%s%x"):
// small numbers taken for text pointers.
TEST_F(LogTest, MismatchedTypesReadNoArgumentsAndSaySo) {
  std::string log = path("msg.log");
  routeLikeThePrograms(log);
  const char* wrongTypes[] = {"%d%d%d", "%s%s", "%s%s%x%s", "",
                              "%q",     "%",    "%s%s%x ",  nullptr};
  for (const char* types : wrongTypes) {
    kz_svc_printf_withfile(kz_tav_config_svc_handle, "x.cc", 1, types, 3, 0x20,
                           TAV_MSG_DIR_OPEN, 1, 2, 3, 4);
  }
  // A code the catalogue does not know reads nothing either.
  kz_svc_printf_withfile(kz_tav_config_svc_handle, "x.cc", 1, "%s", 3, 0x20,
                         0x35f0ffffu, 1);
  std::vector<std::string> lines = ::lines(readFile(log));
  ASSERT_EQ(lines.size(), 9u);
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_NE(lines[i].find("tav_config: The directory \"%1\" cannot be "
                            "opened. %2 Status: 0x%3. [arguments not shown: "
                            "passed \""),
              std::string::npos);
    EXPECT_NE(lines[i].find("\", expected \"%s%s%x\"]"), std::string::npos);
  }
  EXPECT_NE(lines[7].find("passed \"(null)\""), std::string::npos);
  EXPECT_NE(lines[8].find(" ERROR 0x35f0ffff x.cc:1 tav_config: Unknown "
                          "message code 0x35f0ffff. [arguments not shown]"),
            std::string::npos)
      << lines[8];
}

TEST_F(LogTest, MalformedRoutingIsRefusedAndChangesNothing) {
  std::string log = path("msg.log");
  routeLikeThePrograms(log);
  const char* malformed[] = {
      "",                      // no fields
      "FATAL",                 // level only
      "FATAL:FILE",            // no target
      "FATAL:FILE:",           // empty path
      "BOGUS:FILE:/tmp/x",     // unknown level
      "fatal:DISCARD:-",       // levels are upper case
      "FATAL:PIPE:/tmp/x",     // unknown destination
      "ERROR:GOESTO:",         // no level to go to
      "ERROR:GOESTO:NOWHERE",  // unknown level to go to
      "ERROR:GOESTO:FATAL:",   // trailing field
      "FATAL:DISCARD:",        // DISCARD wants "-"
      "FATAL:DISCARD:x",
      ":FILE:/tmp/x",  // empty level
  };
  for (const char* routing : malformed) {
    SCOPED_TRACE(routing);
    EXPECT_EQ(route(routing), TAV_MSG_ROUTING_SYNTAX);
  }
  uint32_t status = 0;
  kz_svc_routing(nullptr, &status);
  EXPECT_EQ(status, TAV_MSG_ROUTING_SYNTAX);
  kz_svc_routing("FATAL:DISCARD:x", nullptr);  // a null status is allowed

  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
  EXPECT_EQ(::lines(readFile(log)).size(), 1u);
}

TEST_F(LogTest, FilePathIsEverythingAfterTheSecondColon) {
  std::string log = path("a:b:c.log");
  ASSERT_EQ(route("FATAL:FILE:" + log), 0u);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NO_MEMORY);
  EXPECT_EQ(::lines(readFile(log)).size(), 1u);
}

TEST_F(LogTest, LogFileThatCannotBeOpenedFallsBackToStandardError) {
  std::string log = path("missing/msg.log");
  routeLikeThePrograms(log);
  StreamCapture capture(stderr);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
  LOG(kz_tav_config_svc_handle, "%s%s", TAV_MSG_CONFIG_OPEN, "/e/q.conf", "x");
  std::vector<std::string> lines = ::lines(capture.text());
  // A note, said once, then every record.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "tav_apache_ls: the log file \"" + log +
                          "\" cannot be opened (No such file or directory); "
                          "log records go to standard error");
  EXPECT_NE(lines[1].find(" ERROR 0x35f02002 "), std::string::npos);
  EXPECT_NE(lines[2].find("\"/e/q.conf\""), std::string::npos);
}

// A caller that shows a record on standard error as well must know when it
// went there already.
TEST_F(LogTest, TellsWhetherTheLastRecordWentToStandardError) {
  const struct {
    const char* what;
    std::string log;  // "" leaves the routing as it is at the start
    bool discard;     // then discards the record's level
    bool onStderr;
  } cases[] = {
      {"no routing yet", "", false, true},
      {"a log file", path("msg.log"), false, false},
      {"a log file that cannot be opened", path("missing/msg.log"), false,
       true},
      {"a discarded level", path("msg.log"), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kz_svc_reset_log_for_tests();
    if (!c.log.empty()) routeLikeThePrograms(c.log);
    if (c.discard) {
      ASSERT_EQ(route("FATAL:DISCARD:-"), 0u);
    }
    StreamCapture capture(stderr);
    LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
    EXPECT_EQ(c.onStderr, kz_svc_last_record_on_stderr());
    EXPECT_EQ(c.onStderr,
              capture.text().find(" ERROR 0x35f02002 ") != std::string::npos);
  }
}

TEST_F(LogTest, LogFileIsOpenedOnceAndKept) {
  std::string log = path("msg.log");
  routeLikeThePrograms(log);
  EXPECT_FALSE(exists(log));  // nothing to say yet, no file
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(
      st.st_mode & 0777, 0644u & ~[] {
        mode_t mask = umask(0);
        umask(mask);
        return mask;
      }());
  // The open descriptor keeps writing to the file it opened.
  std::string moved = path("moved.log");
  ASSERT_EQ(rename(log.c_str(), moved.c_str()), 0);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
  EXPECT_FALSE(exists(log));
  EXPECT_EQ(::lines(readFile(moved)).size(), 2u);
  // Records append to what the file held before.
  kz_svc_reset_for_tests();
  routeLikeThePrograms(moved);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
  EXPECT_EQ(::lines(readFile(moved)).size(), 3u);
}

// A process started with standard output closed must not have its listing
// written into the log through a reused descriptor 1.
TEST_F(LogTest, LogNeverTakesTheNumberOfAClosedStandardStream) {
  std::string log = path("msg.log");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(STDOUT_FILENO);
    routeLikeThePrograms(log);
    LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
    _exit(fcntl(STDOUT_FILENO, F_GETFD) == -1 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(::lines(readFile(log)).size(), 1u);
}

// Processes that share one log file (each opening it itself) must leave
// whole records: no record split, interleaved or lost. Each process writes
// several records so that their writes really overlap.
TEST_F(LogTest, ConcurrentProcessesLeaveWholeRecords) {
  const int kProcesses = 50;
  const int kRecordsEach = 20;
  std::string log = path("msg.log");
  // A long argument makes a torn write likely if writes were not atomic.
  std::string filler(3000, 'f');
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(gate[1]);
      char byte;
      // Wait until every process exists, so that they all write at once.
      while (read(gate[0], &byte, 1) < 0) {
      }
      routeLikeThePrograms(log);
      for (int r = 0; r < kRecordsEach; ++r) {
        std::string argument =
            "p" + std::to_string(i) + "r" + std::to_string(r) + "-" + filler;
        LOG(kz_tav_config_svc_handle, "%s%s", TAV_MSG_NO_STANZA,
            argument.c_str(), "q.conf");
      }
      _exit(0);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::string text = readFile(log);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines = ::lines(text);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kProcesses * kRecordsEach));
  const std::string tail =
      std::string(3000, 'f') + "] is missing in \"q.conf\".";
  std::vector<int> seen(kProcesses * kRecordsEach, 0);
  for (const std::string& line : lines) {
    const std::string rest = afterTimeStamp(line);
    int pid = 0, process = 0, index = 0, used = 0;
    ASSERT_EQ(sscanf(rest.c_str(),
                     "tav_apache_ls[%d] ERROR 0x35e1e0ea listing.cc:42 "
                     "tav_config: The stanza [p%dr%d-%n",
                     &pid, &process, &index, &used),
              3)
        << line.substr(0, 200);
    ASSERT_GT(used, 0) << line.substr(0, 200);
    ASSERT_EQ(rest.substr(used), tail) << line.substr(0, 200);
    ASSERT_LT(process, kProcesses);
    ASSERT_LT(index, kRecordsEach);
    ++seen[process * kRecordsEach + index];
  }
  for (int count : seen) EXPECT_EQ(count, 1);
}

// A file-size limit stands in for a full disk: a write that crosses it is
// cut short and the next one fails (EFBIG), as on a file system without
// room. The records run in a child, which alone carries the limit.
TEST_F(LogTest, RecordCutShortIsTakenOutAgainAndNotedOnce) {
  std::string log = path("msg.log");
  const std::string before = "2024-01-01T00:00:00.000Z earlier record\n";
  std::string filled;
  while (filled.size() + before.size() < 4000) filled += before;
  tree_.writeFile("msg.log", filled);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    int err = open(path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    routeLikeThePrograms(log);
    std::string big(300, 'b');
    LOG(kz_tav_config_svc_handle, "%s%s", TAV_MSG_NO_STANZA, big.c_str(), "1");
    LOG(kz_tav_config_svc_handle, "%s%s", TAV_MSG_NO_STANZA, big.c_str(), "2");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // Nothing of either record is left in the log.
  EXPECT_EQ(readFile(log), filled);
  // One note, then both records, whole.
  std::vector<std::string> lines = ::lines(readFile(path("stderr")));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "tav_apache_ls: a log record cannot be written to \"" +
                          log +
                          "\" (File too large); such records go to "
                          "standard error");
  EXPECT_NE(lines[1].find("] is missing in \"1\"."), std::string::npos);
  EXPECT_NE(lines[2].find("] is missing in \"2\"."), std::string::npos);
}

TEST_F(LogTest, LineLeftUnfinishedIsEndedBeforeTheNextRecord) {
  std::string log = path("msg.log");
  tree_.writeFile("msg.log", "whole\n2024-01-01T00:00:00.000Z torn rec");
  routeLikeThePrograms(log);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
  std::vector<std::string> lines = ::lines(readFile(log));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "2024-01-01T00:00:00.000Z torn rec");
  EXPECT_NE(lines[2].find(" ERROR 0x35f02002 "), std::string::npos);
  EXPECT_NE(lines[3].find(" ERROR 0x35f02002 "), std::string::npos);
}

// Destinations that are not regular files, each with the note it gives and
// what reaches standard error. None may block.
TEST_F(LogTest, LogThatCannotTakeRecordsSendsThemToStandardErrorWithANote) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(path("target.log").c_str(), path("link.log").c_str()), 0);
  mkdir(path("dir").c_str(), 0755);
  const std::string tooLong = path(std::string(5000, 'n'));
  struct Case {
    const char* what;
    std::string log;
    bool noLinks;
    std::string note;
  } const cases[] = {
      {"a FIFO without a reader", path("fifo"), false,
       "the log file \"" + path("fifo") +
           "\" cannot be opened (No such device or address)"},
      {"a device that is full", "/dev/full", false,
       "a log record cannot be written to \"/dev/full\" (No space left on "
       "device)"},
      {"a directory", path("dir"), false,
       "the log file \"" + path("dir") +
           "\" cannot be opened (Is a directory)"},
      {"a path longer than any file name", tooLong, false,
       "cannot be opened (File name too long)"},
      {"a link where links are refused", path("link.log"), true,
       "the log file \"" + path("link.log") +
           "\" cannot be opened (Too many levels of symbolic links)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kz_svc_reset_log_for_tests();
    kz_svc_set_program_name("tav_apache_ls");
    uint32_t status = 1;
    const std::string routing = "FATAL:FILE:" + c.log;
    if (c.noLinks) {
      kz_svc_routing_no_links(routing.c_str(), &status);
    } else {
      kz_svc_routing(routing.c_str(), &status);
    }
    ASSERT_EQ(status, 0u);
    alarm(20);  // a regression blocks here; let it fail, not hang
    StreamCapture capture(stderr);
    LOG(kz_tav_svc_handle, "", TAV_MSG_NO_MEMORY);
    LOG(kz_tav_svc_handle, "", TAV_MSG_NO_MEMORY);
    std::vector<std::string> lines = ::lines(capture.text());
    alarm(0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(c.note), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" FATAL 0x35f0200c "), std::string::npos);
    EXPECT_NE(lines[2].find(" FATAL 0x35f0200c "), std::string::npos);
  }
  EXPECT_FALSE(exists(path("target.log")));  // never written through the link
}

TEST_F(LogTest, FifoWithAReaderTakesTheRecordsAndNeverHangsTheWriter) {
  std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A reader that takes the first records, then stops reading.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  routeLikeThePrograms(fifo);
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
  char buffer[8192];
  ssize_t n = read(reader, buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  std::vector<std::string> got = ::lines(std::string(buffer, n));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find(" ERROR 0x35f02002 "), std::string::npos);

  // Far more than the pipe holds: the writer waits about a second for room
  // once, then sends what does not fit to standard error.
  StreamCapture capture(stderr);
  std::string filler(3000, 'f');
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int i = 0; i < 100; ++i) {
    LOG(kz_tav_config_svc_handle, "%s%s", TAV_MSG_NO_STANZA, filler.c_str(),
        "q.conf");
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  EXPECT_LT(end.tv_sec - start.tv_sec, 10);
  std::vector<std::string> lines = ::lines(capture.text());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("a log record cannot be written to \"" + fifo +
                          "\" (Resource temporarily unavailable)"),
            std::string::npos)
      << lines[0];
  // Every line in the pipe is whole.
  std::string piped;
  while ((n = read(reader, buffer, sizeof buffer)) > 0) piped.append(buffer, n);
  close(reader);
  std::vector<std::string> inPipe = ::lines(piped);
  EXPECT_EQ(inPipe.size() + lines.size() - 1, 100u);
  for (const std::string& line : inPipe) {
    EXPECT_NE(line.find("-"), std::string::npos);
    EXPECT_EQ(line.size(), lines.back().size()) << line.substr(0, 80);
  }
}

TEST_F(LogTest, ProgramNameIsTheBaseName) {
  std::string log = path("msg.log");
  routeLikeThePrograms(log);
  kz_svc_set_program_name("tav_iplanet_ls");
  LOG(kz_tav_svc_handle, "", TAV_MSG_NOT_FOUND);
  kz_svc_set_program_name("./bin/other");
  LOG(nullptr, "", TAV_MSG_NOT_FOUND);
  std::vector<std::string> lines = ::lines(readFile(log));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Z tav_iplanet_ls["), std::string::npos);
  EXPECT_NE(lines[1].find("Z other["), std::string::npos);
  EXPECT_NE(lines[1].find(":42 -: "), std::string::npos);  // no handle
}

}  // namespace
