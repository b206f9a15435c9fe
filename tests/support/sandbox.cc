/*
 * Builds a private install tree and runs its programs as child processes, collecting exit status,
 * output and errors. A test calls install first, because start looks for the program in the tree's
 * bin directory. There start forks and hands back a Running with the child's pid and the read ends
 * of its streams; wait drains these, closes them and reaps the child, and run is the two in a row.
 * Trouble in the harness itself is reported as a test failure, and a Running whose pid is still -1
 * passes through wait as a result with status -1.
 */
#include "sandbox.h"

#include <dirent.h>
#include <errno.h>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A full path, because start passes it to execve, which does not search PATH.
const char kSetpriv[] = "/usr/bin/setpriv";

// Gives true only when the whole file was read and written. The mode makes a new copy executable,
// and an existing target is overwritten.
bool copyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buf[1 << 16];
  ssize_t n;
  bool ok = true;
  while ((n = ::read(in, buf, sizeof buf)) > 0) {
    if (::write(out, buf, n) != n) ok = false;
  }
  ::close(in);
  ::close(out);
  // After the loop n is 0 at end of file and -1 after a read error, so a copy cut short by either
  // side is noticed.
  return ok && n == 0;
}

}  // namespace

// The base class has made the directory by now, so root() can be used here.
Sandbox::Sandbox() : prefix_(root() + "/prefix") {}

std::string Sandbox::conf(const std::string& installDir) {
  return "[tavconfig]\ninstall-dir = " + installDir + "\n";
}

// Results of mkdir are ignored, so a second call reuses the directories and overwrites the
// programs. With a null quorvelConf the configuration file is not touched at all.
std::string Sandbox::install(const char* quorvelConf) {
  ::mkdir(prefix_.c_str(), 0755);
  ::mkdir((prefix_ + "/bin").c_str(), 0755);
  ::mkdir((prefix_ + "/etc").c_str(), 0755);
  ::mkdir((prefix_ + "/log").c_str(), 0755);
  // Every program the build installed, so that a program's own tests find
  // it here without a list of programs to keep.
  const std::string bin = std::string(QUORVEL_TEST_PREFIX) + "/bin/";
  DIR* installed = opendir(bin.c_str());
  EXPECT_NE(nullptr, installed) << "cannot read " << bin;
  // EXPECT_NE does not leave the function, so a failed opendir comes this far; the null test then
  // makes the loop run zero times.
  while (const struct dirent* e =
             installed != nullptr ? readdir(installed) : nullptr) {
    if (e->d_name[0] == '.') continue;
    const std::string from = bin + e->d_name;
    EXPECT_TRUE(copyFile(from, prefix_ + "/bin/" + e->d_name))
        << "cannot copy " << from;
  }
  if (installed != nullptr) closedir(installed);
  if (quorvelConf != nullptr) {
    FILE* f = fopen((prefix_ + "/etc/quorvel.conf").c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      fputs(quorvelConf, f);
      fclose(f);
    }
  }
  return prefix_;
}

// Only the environment differs from the defaults of RunOptions here.
RunResult Sandbox::run(const std::string& program,
                       const std::vector<std::string>& args,
                       const std::vector<std::string>& env) const {
  RunOptions options;
  options.env = env;
  return run(program, args, options);
}

RunResult Sandbox::run(const std::string& program,
                       const std::vector<std::string>& args,
                       const RunOptions& options) const {
  return wait(start(program, args, options));
}

// Built from nothing rather than inherited, so the locale and other settings of the developer's
// shell do not reach the program. Duplicates are not merged: an extra PATH stands as a second
// entry after the first.
std::vector<std::string> Sandbox::environment(
    const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* v = getenv(name);
    if (v != nullptr) env.push_back(std::string(name) + "=" + v);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Other users need no setpriv, since start adds it only for effective user 0.
bool Sandbox::canRunWithoutPrivileges() {
  return geteuid() != 0 || access(kSetpriv, X_OK) == 0;
}

// Puts the command line together from the outside in: setpriv, then valgrind, then the program
// with its arguments, each wrapper only when asked for. Strings and arrays are all built before
// the fork, so that the child has nothing to allocate.
Running Sandbox::start(const std::string& program,
                       const std::vector<std::string>& args,
                       const RunOptions& options) const {
  Running running;
  running.timeoutSeconds = options.timeoutSeconds;
  std::string exe = prefix_ + "/bin/" + program;
  running.what = exe;
  std::vector<std::string> argStore;
  if (options.withoutPrivileges && geteuid() == 0) {
    // Root without any capability is bound by file modes like anybody.
    argStore = {kSetpriv, "--bounding-set=-all", "--inh-caps=-all", "--"};
  }
  // QUORVEL_TEST_VALGRIND=1 runs every program under memcheck; any error or
  // leak turns into exit status 99, which no expected status equals.
  const char* valgrind = getenv("QUORVEL_TEST_VALGRIND");
  // Only the first character is looked at.
  if (valgrind != nullptr && *valgrind == '1') {
    running.timeoutSeconds *= 10;  // memcheck runs a program far slower
    argStore.insert(argStore.end(),
                    {"/usr/bin/valgrind", "--quiet", "--leak-check=full",
                     "--show-leak-kinds=definite,indirect,possible",
                     "--errors-for-leak-kinds=definite,indirect,possible",
                     "--error-exitcode=99", "--track-fds=no"});
  }
  argStore.push_back(exe);
  argStore.insert(argStore.end(), args.begin(), args.end());
  // These pointers lead into the strings of argStore, which must not change from here until
  // execve. The null pointer ends the list.
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> envStore = environment(options.env);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the pipes' original descriptors out of the program. The copies dup2 makes
  // on 0, 1 and 2 do not carry the flag and so survive execve.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return running;
  }
  // A terminal in place of the error pipe: the parent reads its master
  // side. The slave is opened here and inherited, so that it is open from
  // the fork on and the master sees no hang-up before the program has
  // even started; the program opens it again by name as its controlling
  // terminal.
  int master = -1;
  int slave = -1;
  std::string slaveName;
  if (options.stderrTerminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname(master) == nullptr) {
      ADD_FAILURE() << "no pseudo-terminal: " << strerror(errno);
      if (master >= 0) close(master);
      for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
      return running;
    }
    // Copied, because ptsname returns a static buffer that a later call may overwrite.
    slaveName = ptsname(master);
    slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (options.output != Output::kCaptured) {
    // Nobody reads standard output: for a broken pipe the reader is gone
    // before the first write.
    close(outPipe[0]);
    // A descriptor of -1 tells wait that there is nothing to read, and poll skips negative
    // entries.
    outPipe[0] = -1;
  }
  const std::string& directory = root();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    if (options.dataLimit != 0) {
      // Limits survive execve, so this one binds setpriv and valgrind too when they come first.
      const struct rlimit limit = {options.dataLimit, options.dataLimit};
      setrlimit(RLIMIT_DATA, &limit);
    }
    int err = errPipe[1];
    if (options.stderrTerminal) {
      // Must precede the open: a session leader without a controlling terminal gets one by opening
      // a terminal without O_NOCTTY.
      setsid();
      err = open(slaveName.c_str(), O_RDWR | O_CLOEXEC);
    }
    int out = outPipe[1];
    if (options.output == Output::kFull)
      out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0 || chdir(directory.c_str()) != 0) {
      // _exit skips the exit handlers and stdio buffers copied from the test process. Status 126
      // means the setup failed, 127 below that execve did.
      _exit(126);
    }
    // Done after the dup2 calls, which would open descriptor 1 again.
    if (options.output == Output::kClosed) close(1);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent has to give up its copies of the write ends, or wait would never see the end of the
  // output.
  if (slave >= 0) close(slave);
  close(outPipe[1]);
  close(errPipe[1]);
  if (options.stderrTerminal) {
    close(errPipe[0]);
    // From here on the master side is read like an error pipe.
    errPipe[0] = master;
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork " << exe << ": " << strerror(errno);
    if (outPipe[0] >= 0) close(outPipe[0]);
    close(errPipe[0]);
    return running;
  }
  running.pid = pid;
  running.out = outPipe[0];
  running.err = errPipe[0];
  running.terminal = options.stderrTerminal;
  return running;
}

// Takes over the descriptors and the child, so call it once for each Running. The time limit
// counts from this call, not from start.
RunResult Sandbox::wait(Running running) {
  RunResult result;
  if (running.pid < 0) return result;
  struct pollfd fds[2] = {{running.out, POLLIN, 0}, {running.err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 0;
  for (auto& f : fds) open += f.fd >= 0 ? 1 : 0;
  time_t deadline = time(nullptr) + running.timeoutSeconds;
  bool killed = false;
  while (open > 0) {
    // Worked out anew each round, so steady output does not extend the limit: with 30 seconds
    // allowed and 12 gone, poll waits at most 18000 ms.
    int left = static_cast<int>(deadline - time(nullptr));
    if (left <= 0) {
      kill(running.pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, 2, left * 1000) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a hang-up is reported unasked, and the read below then
      // finds the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[8192];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, n);
      } else {
        // An error ends the stream as well as a zero does; on Linux a terminal's master side fails
        // with EIO once the slave is closed everywhere.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Something is still open here only after a timeout or a failed poll.
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(running.pid, &status, 0);
  if (running.terminal) {
    // The terminal writes a line feed as CR LF.
    std::string plain;
    for (char c : result.err)
      if (c != '\r') plain += c;
    result.err = plain;
  }
  // Tested first, so a timeout always gives 137, which is 128 + 9 for SIGKILL.
  if (killed) {
    ADD_FAILURE() << running.what << " did not finish within "
                  << running.timeoutSeconds << " seconds";
    result.status = 137;
  } else if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // An abort, signal 6, gives 134.
    result.status = 128 + WTERMSIG(status);
  }
  return result;
}

// The path is relative to root and repeats the "prefix" set in the constructor; change both
// together.
std::string Sandbox::log() const {
  return readFile("prefix/log/msg__quorvel-ls.log");
}

// The name goes in as given, without XML escaping, here and in the two functions below.
std::string dirLine(const std::string& name) {
  return "<entry name=\"" + name + "\" type=\"directory\"/>";
}
std::string fileLine(const std::string& name) {
  return "<entry name=\"" + name + "\" type=\"file\"/>";
}
std::string execLine(const std::string& name) {
  return "<entry name=\"" + name + "\" type=\"executable\"/>";
}

// Sorts its own copy by byte value, whatever the locale.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// An empty part is found in every text.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
