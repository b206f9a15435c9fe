// Many runs of both programs at once, sharing one log, half of them
// failing: each run gives its own answer, and the log holds whole records
// only, also when the file system runs out of room under them, and when the
// log is a FIFO that records longer than a pipe takes whole go through.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_records.h"
#include "sandbox.h"

namespace {

// Runs of each program. The Release suite carries the load; under the
// sanitizers (each run starts far slower) and under memcheck (each run
// takes seconds) fewer runs look for memory faults, at a cost of seconds.
int runsPerProgram() {
  const char* valgrind = getenv("QUORVEL_TEST_VALGRIND");
  if (valgrind != nullptr && *valgrind == '1') return 20;
#if defined(__SANITIZE_ADDRESS__)
  return 40;
#else
  return 200;
#endif
}

// One install directory that serves both programs: httpd.conf for the
// Apache tool, an instance https-shop/ for the iPlanet tool, both naming
// the server "shop" on web/. Failing runs list web/loops/<n>, a link to
// itself, which each program reports with a record naming that path.
class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.writeFile("web/index.html", "x");
    box_.writeFile("img/logo.png", "x");
    box_.writeFile("ws/httpd.conf",
                   "ServerName localhost\nDocumentRoot " + box_.path("web") +
                       "\n<VirtualHost *:80>\nServerName shop\nDocumentRoot " +
                       box_.path("web") + "\nAlias /pics " + box_.path("img") +
                       "\n</VirtualHost>\n");
    box_.writeFile(
        "ws/https-shop/config/server.xml",
        "<VSCLASS id=\"c\" objectfile=\"obj.conf\">\n<VS id=\"shop\">\n"
        "<PROPERTY name=\"docroot\" value=\"" +
            box_.path("web") + "\"/>\n</VS>\n</VSCLASS>\n");
    box_.writeFile("ws/https-shop/config/obj.conf",
                   "<Object name=\"default\">\n"
                   "NameTrans fn=\"pfx2dir\" from=\"/pics\" dir=\"" +
                       box_.path("img") + "\"\n</Object>\n");
    for (int i = 0; i < runsPerProgram(); ++i) {
      const std::string loop = "web/loops/" + std::to_string(i);
      box_.symlink(box_.path(loop), loop);
    }
    box_.install(Sandbox::conf(box_.path("ws")).c_str());
  }

  // Starts every run (in batches when descriptors are scarce), waits for
  // all, and checks each run's answer. Returns the standard error of the
  // failing runs, all together.
  std::string runAll(const std::string& log) {
    struct Job {
      const char* program;
      bool fails;
      std::string path;
    };
    std::vector<Job> jobs;
    for (int i = 0; i < runsPerProgram(); ++i) {
      for (const char* program : kPrograms) {
        const bool fails = i % 2 == 1;
        jobs.push_back(
            {program, fails,
             box_.path(fails ? "web/loops/" + std::to_string(i) : "web")});
      }
    }
    struct rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    const size_t batch =
        std::max<size_t>(1, (static_cast<size_t>(files.rlim_cur) - 64) / 2);
    std::string failureErr;
    RunOptions options;
    options.timeoutSeconds = 120;
    for (size_t first = 0; first < jobs.size(); first += batch) {
      const size_t last = std::min(jobs.size(), first + batch);
      std::vector<Running> running;
      for (size_t j = first; j < last; ++j) {
        running.push_back(
            box_.start(jobs[j].program, {jobs[j].path, "shop", log}, options));
      }
      for (size_t j = first; j < last; ++j) {
        const Job& job = jobs[j];
        SCOPED_TRACE(std::string(job.program) + " " + job.path);
        const RunResult r = Sandbox::wait(running[j - first]);
        if (job.fails) {
          EXPECT_EQ(2, r.status);
          EXPECT_EQ("", r.out);
          failureErr += r.err;
        } else {
          EXPECT_EQ(0, r.status) << r.err;
          EXPECT_EQ(sorted({dirLine("pics"), fileLine("index.html"),
                            dirLine("loops")}),
                    sorted(lines(r.out)));
          EXPECT_EQ("", r.err);
        }
      }
    }
    return failureErr;
  }

  // Whether `line` is, whole, the record a run over web/loops/<n> leaves:
  //   <time> tav_<program>_ls[<pid>] ERROR 0x35e1e0e7 <file>:<line>
  //   tav_config: The directory "<path>" cannot be opened. ... 0x35f02048.
  // with <program> apache or iplanet and <path> ending in web/loops/<n>.
  static bool parseLoopRecord(const std::string& line, std::string* program,
                              std::string* path) {
    const std::string rest = afterTimeStamp(line);
    const auto digits = [](const std::string& s, size_t from, size_t to) {
      if (from >= to) return false;
      for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
      return true;
    };
    size_t at = std::string::npos;
    for (const char* name : {"apache", "iplanet"}) {
      const std::string start = std::string("tav_") + name + "_ls[";
      if (rest.compare(0, start.size(), start) == 0) {
        *program = name;
        at = start.size();
      }
    }
    if (at == std::string::npos) return false;
    const size_t pidEnd = rest.find(']', at);
    const std::string level = "] ERROR 0x35e1e0e7 ";
    if (pidEnd == std::string::npos || !digits(rest, at, pidEnd) ||
        rest.compare(pidEnd, level.size(), level) != 0) {
      return false;
    }
    const size_t site = pidEnd + level.size();
    const size_t siteEnd = rest.find(' ', site);
    const size_t colon = rest.rfind(':', siteEnd);
    const std::string text = " tav_config: The directory \"";
    if (siteEnd == std::string::npos || colon == std::string::npos ||
        colon <= site || !digits(rest, colon + 1, siteEnd) ||
        rest.compare(siteEnd, text.size(), text) != 0) {
      return false;
    }
    const std::string end =
        "\" cannot be opened. The directory path has too many levels of "
        "symbolic links. Status: 0x35f02048.";
    const size_t pathStart = siteEnd + text.size();
    if (rest.size() < pathStart + end.size() ||
        rest.compare(rest.size() - end.size(), end.size(), end) != 0) {
      return false;
    }
    *path = rest.substr(pathStart, rest.size() - end.size() - pathStart);
    const std::string loops = "/web/loops/";
    const size_t n = path->rfind(loops);
    return n != std::string::npos &&
           digits(*path, n + loops.size(), path->size());
  }

  // Every line of `text` that is a record is one whole record of a failing
  // run; gives the paths they name.
  static std::vector<std::string> recordedPaths(const std::string& text) {
    std::vector<std::string> paths;
    for (const std::string& line : lines(text)) {
      std::string program, path;
      if (parseLoopRecord(line, &program, &path)) {
        paths.push_back(program + " " + path);
      } else {
        ADD_FAILURE() << "not a whole record: " << line.substr(0, 200);
      }
    }
    return paths;
  }

  // The record every failing run must leave, once, somewhere.
  std::vector<std::string> expectedPaths() const {
    std::vector<std::string> paths;
    for (int i = 1; i < runsPerProgram(); i += 2) {
      for (const char* program : {"apache", "iplanet"}) {
        paths.push_back(std::string(program) + " " +
                        box_.path("web/loops/" + std::to_string(i)));
      }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  Sandbox box_;
};

TEST_F(Load, ManyRunsShareOneLog) {
  const std::string log = box_.path("shared.log");
  EXPECT_EQ("", runAll(log));
  EXPECT_EQ(expectedPaths(),
            sorted(recordedPaths(box_.readFile("shared.log"))));
}

// The file system of the log fills up while the runs write to it. Each run
// still gives its answer; the log holds only whole records, and every
// record that did not fit is on its run's standard error, after a note.
//
// As root, the log is on a small tmpfs mounted in a mount namespace of
// this test's own (gone with the process). Elsewhere a file-size limit,
// which every run inherits, makes the log file as full as a full disk.
TEST_F(Load, ManyRunsShareOneLogOnAFullFileSystem) {
  box_.mkdir("small");
  const std::string dir = box_.path("small");
  std::string log = dir + "/shared.log";
  bool mounted = false;
  if (unshare(CLONE_NEWNS) == 0 &&
      mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
      mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=32k") == 0) {
    mounted = true;
    // Nearly full before the runs start: one page of 4 KiB is left, room
    // for fewer records than the runs leave.
    box_.writeFile("small/filler", std::string(28672, 'f'));
  }
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  if (!mounted) {
    struct rlimit limit = saved;
    limit.rlim_cur = 4096;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit)) << strerror(errno);
  }
  const std::string failureErr = runAll(log);
  setrlimit(RLIMIT_FSIZE, &saved);
  const std::string inLog = box_.readFile("small/shared.log");
  if (mounted) umount2(dir.c_str(), MNT_DETACH);
  RecordProperty("full_file_system",
                 mounted ? "tmpfs of 32 KiB" : "RLIMIT_FSIZE");

  // Some records fitted, the rest did not.
  const std::vector<std::string> logged = recordedPaths(inLog);
  EXPECT_FALSE(logged.empty());
  std::vector<std::string> errLines;
  std::string records;
  for (const std::string& line : lines(failureErr)) {
    if (line.find(": a log record cannot be written to \"" + log + "\" (") !=
        std::string::npos) {
      continue;  // the note
    }
    records += line + "\n";
  }
  const std::vector<std::string> spilled = recordedPaths(records);
  EXPECT_FALSE(spilled.empty());
  std::vector<std::string> all = logged;
  all.insert(all.end(), spilled.begin(), spilled.end());
  EXPECT_EQ(expectedPaths(), sorted(all));
}

// A FIFO as the log, read 4 KiB at a time while runs of both programs
// write records longer than a pipe takes in one piece (each names a listing
// path of 7 KB). Every line that comes out is one record of one run, cut
// to what the pipe takes whole and marked so; none is torn or merged.
TEST_F(Load, ManyRunsShareOneFifoLogWithLongRecords) {
  const int runs = std::max(2, runsPerProgram() / 4);
  std::string deep = box_.path("web");
  while (deep.size() < 7000) deep += "/dir";
  const std::string fifo = box_.path("log.fifo");
  box_.mkfifo("log.fifo");
  // The reader first, so that the runs can open the FIFO; a writer of the
  // test's own keeps it from seeing an end between two runs.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << strerror(errno);
  const int keeper = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keeper, 0) << strerror(errno);
  std::string piped;
  std::thread drain([&] {
    char buffer[4096];
    for (;;) {
      struct pollfd ready = {reader, POLLIN, 0};
      poll(&ready, 1, 100);
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) {
        piped.append(buffer, static_cast<size_t>(n));
      } else if (n == 0) {
        return;  // every writer, the test's own too, has gone
      }
    }
  });

  RunOptions options;
  options.timeoutSeconds = 120;
  std::vector<Running> running;
  for (int i = 0; i < runs; ++i) {
    for (const char* program : kPrograms)
      running.push_back(box_.start(program, {deep, "shop", fifo}, options));
  }
  std::string spilled;
  for (Running& r : running) {
    const RunResult result = Sandbox::wait(r);
    EXPECT_EQ(2, result.status) << result.err.substr(0, 300);
    spilled += result.err;
  }
  close(keeper);
  drain.join();
  close(reader);

  // Records the FIFO could not take in time are on standard error, whole;
  // its note is no record.
  std::string records = piped;
  for (const std::string& line : lines(spilled)) {
    if (!contains(line, ": a log record cannot be written to \""))
      records += line + "\n";
  }
  const std::string text =
      " tav_config: The directory \"" + deep.substr(0, 200);
  std::set<std::string> runsSeen;
  size_t whole = 0;
  for (const std::string& line : lines(records)) {
    const std::string rest = afterTimeStamp(line);
    const size_t pidEnd = rest.find("] ERROR 0x35e1e0e7 ");
    const bool ok = line.size() < PIPE_BUF && pidEnd != std::string::npos &&
                    (rest.compare(0, 14, "tav_apache_ls[") == 0 ||
                     rest.compare(0, 15, "tav_iplanet_ls[") == 0) &&
                    contains(rest, text) &&
                    line.compare(line.size() - 3, 3, "...") == 0;
    if (!ok) {
      ADD_FAILURE() << "not one whole record: " << line.substr(0, 200)
                    << " ... "
                    << line.substr(line.size() > 60 ? line.size() - 60 : 0);
      continue;
    }
    ++whole;
    runsSeen.insert(rest.substr(0, pidEnd));
  }
  EXPECT_EQ(running.size(), whole);
  EXPECT_EQ(running.size(), runsSeen.size());
}

}  // namespace
