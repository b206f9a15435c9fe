// A throw-away directory tree for end-to-end tests: files and directories
// of a fixture (TempTree), and an install tree of its own (bin/ with copies
// of the installed programs, etc/quorvel.conf, log/) in which the programs
// run.
#ifndef QUORVEL_TESTS_SANDBOX_H
#define QUORVEL_TESTS_SANDBOX_H

#include <string>
#include <vector>

#include "test_files.h"

// The programs the shared end-to-end tests run, each with fixtures of its
// own, named once for all of them.
inline constexpr const char* kPrograms[] = {"tav_apache_ls", "tav_iplanet_ls"};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

// Where a run's standard output goes.
enum class Output {
  kCaptured,    // a pipe read into RunResult::out
  kClosed,      // descriptor 1 closed
  kFull,        // /dev/full: every write fails with ENOSPC
  kBrokenPipe,  // a pipe whose reader has gone: every write fails (EPIPE)
};

struct RunOptions {
  std::vector<std::string> env;  // "NAME=value" entries added
  Output output = Output::kCaptured;
  // Standard error on a pseudo-terminal of the run's own (the controlling
  // terminal of a new session): RunResult::err is what the terminal shows,
  // its line ends "\n" as the program wrote them.
  bool stderrTerminal = false;
  // The run's RLIMIT_DATA in bytes, so that memory runs out early; 0 leaves
  // it as it is.
  unsigned long dataLimit = 0;
  // The run is killed after this long and the test fails (status 137);
  // under memcheck after ten times as long.
  int timeoutSeconds = 30;
  // Run as a process without privileges, so that file modes count also
  // when the tests run as root (there through setpriv, dropping every
  // capability). See Sandbox::canRunWithoutPrivileges.
  bool withoutPrivileges = false;
};

// A program started by Sandbox::start, not yet waited for.
struct Running {
  int pid = -1;
  int out = -1;  // read ends of its standard output and error pipes (or
  int err = -1;  // the terminal's master side)
  bool terminal = false;
  int timeoutSeconds = 30;
  std::string what;  // for failure messages
};

class Sandbox : public TempTree {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Install tree at root/prefix: copies every program installed for the
  // tests into prefix/bin and writes prefix/etc/quorvel.conf with
  // `quorvelConf` (no file when it is null). Returns the prefix.
  std::string install(const char* quorvelConf);
  // "[tavconfig]\ninstall-dir = <dir>\n"
  static std::string conf(const std::string& installDir);

  // Runs prefix/bin/<program> with `args` (program name not included),
  // working directory root, empty environment but PATH and the sanitizer
  // options, standard input /dev/null, standard output and error as the
  // options say. Gives up (status 137) after the options' time, 30 seconds
  // unless told. With QUORVEL_TEST_VALGRIND=1 in the environment the
  // program runs under valgrind memcheck and any error or leak gives status
  // 99. `env` adds "NAME=value" entries (a locale, say).
  RunResult run(const std::string& program,
                const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}) const;
  RunResult run(const std::string& program,
                const std::vector<std::string>& args,
                const RunOptions& options) const;
  // run() in two halves, so that many programs can run at once: start
  // every one, then wait for each (its output must fit a pipe's buffer
  // until then).
  Running start(const std::string& program,
                const std::vector<std::string>& args,
                const RunOptions& options) const;
  static RunResult wait(Running running);

  // The environment every run starts from: PATH and the sanitizer options
  // of this process, then `extra` ("NAME=value").
  static std::vector<std::string> environment(
      const std::vector<std::string>& extra = {});

  // Whether runs withoutPrivileges are possible here: as root only with
  // setpriv at hand.
  static bool canRunWithoutPrivileges();

  // Contents of prefix/log/msg__quorvel-ls.log ("" when missing).
  std::string log() const;

 private:
  std::string prefix_;
};

// The output line of one entry of each kind.
std::string dirLine(const std::string& name);
std::string fileLine(const std::string& name);
std::string execLine(const std::string& name);

// For comparing lines whose order the file system decides.
std::vector<std::string> sorted(std::vector<std::string> v);
bool contains(const std::string& text, const std::string& part);

#endif  // QUORVEL_TESTS_SANDBOX_H
