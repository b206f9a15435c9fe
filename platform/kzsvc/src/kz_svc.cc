// Log records, their routing, and messages to a stdio stream.
#include <kzsvc/kz_svc.h>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <kzsvc/tav_messages.h>

#include "kz_catalogue.h"
#include "kz_svc_testing.h"
#include "kz_text.h"

struct KzSvcHandle {
  const char* name;
};

namespace {

KzSvcHandle tavHandle = {"tav"};
KzSvcHandle tavConfigHandle = {"tav_config"};

// Longest record, newline included. A longer one is cut (and marked with
// "...") rather than written in pieces that other processes could split.
constexpr size_t kRecordMax = 8192;
// Longest record to a FIFO, a terminal or a device. A pipe takes a write of
// up to PIPE_BUF bytes whole or not at all, whoever else writes to it; a
// longer one may be split and interleaved with other processes' records.
// (A regular file is appended to under a lock, so records there keep the
// whole kRecordMax.)
constexpr size_t kStreamRecordMax =
    PIPE_BUF < kRecordMax ? PIPE_BUF : kRecordMax;
// Longest program name a record carries; a longer one is not kept.
constexpr size_t kProgramNameMax = 256;
// A note about the log file on standard error: its path, a few words, and
// perhaps the directory of its group.
constexpr size_t kOpenNoteMax = 2 * PATH_MAX + 256;
// "YYYY-MM-DDTHH:MM:SS" with room to spare.
constexpr size_t kTimeStampMax = 64;

const char* const kLevelNames[KZ_LEVEL_COUNT] = {"FATAL", "ERROR", "WARNING",
                                                 "NOTICE", "NOTICE_VERBOSE"};

enum Destination { kToStderr = 0, kToFile, kGoesTo, kDiscard };

struct Route {
  Destination destination;
  KzSvcLevel goesTo;  // kGoesTo
  // kToFile:
  bool noFollow;      // a symbolic link in the file's place is refused
  bool fileTried;     // open attempted (fd valid when >= 0)
  bool regular;       // fd is a regular file: appends are locked
  bool readable;      // fd may also be read (its last byte checked)
  bool failureNoted;  // the note on a record that failed was given
  int pathError;      // an errno that stands for the path (too long)
  int fd;
  char path[PATH_MAX];
};

// Zero-initialised: every level goes to standard error until routed.
Route routes[KZ_LEVEL_COUNT];

char programName[kProgramNameMax];

// Where the last record went, for a caller that would otherwise show it on
// standard error a second time.
bool lastRecordOnStderr = false;

const char* currentProgramName() {
  // Until the program names itself, the C library's short name of the
  // running program is as good a name as any.
  return programName[0] != '\0' ? programName : program_invocation_short_name;
}

const char* baseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Writes all of a text to standard error, repeating after interruptions
// and short writes; what cannot be written is given up.
void writeToStandardError(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += written;
    length -= static_cast<size_t>(written);
  }
}

// True when the process is a member of `group`.
bool inGroup(gid_t group) {
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  gid_t* groups = static_cast<gid_t*>(malloc(sizeof(gid_t) * count));
  if (groups == nullptr) return true;  // nothing to say then
  const int got = getgroups(count, groups);
  bool member = false;
  for (int i = 0; i < got && !member; ++i) member = groups[i] == group;
  free(groups);
  return member;
}

// Writes to `out`, when the log at `path` cannot be opened for want of
// permission (`error`) because the process is not in the group that may
// write it, what the person who runs it needs to know: the group (of the
// log file, or when there is none yet, of the log directory) and the log
// directory by its real path (behind the packages' link /opt/quorvel/log
// that is /var/log/quorvel). False when that is not the cause: another
// error, a log its owner cannot write, bits that admit the group no more
// than others, or a member of the group.
bool groupWouldAdmit(const char* path, int error, KzTextBuffer* out) {
  if (error != EACCES) return false;
  char directory[PATH_MAX];
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) {
    strcpy(directory, ".");
  } else {
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    memcpy(directory, path, length);
    directory[length] = '\0';
  }
  // The file when it is there: writing it is what the group's bits allow.
  // Otherwise the directory, which must let the file be made.
  struct stat st;
  mode_t needed = S_IWGRP;
  if (stat(path, &st) != 0) {
    needed = S_IWGRP | S_IXGRP;
    if (stat(directory, &st) != 0) return false;
  }
  if ((st.st_mode & needed) != needed || st.st_uid == geteuid() ||
      inGroup(st.st_gid)) {
    return false;
  }
  out->append("The user must be in the group \"");
  const struct group* g = getgrgid(st.st_gid);
  if (g != nullptr && g->gr_name != nullptr) {
    out->appendEscaped(g->gr_name);
  } else {
    out->appendFormat("%u", static_cast<unsigned>(st.st_gid));
  }
  out->append("\" to write the log in \"");
  char* real = realpath(directory, nullptr);
  out->appendEscaped(real != nullptr ? real : directory);
  free(real);
  out->append("\" (a user just added logs in again).");
  return true;
}

// "<program>: <what> \"<path>\" <why> (<error text>); <then>" on standard
// error, and when the process is not in the group that may write the log,
// which group that is (groupWouldAdmit).
void noteOnStandardError(const char* what, const Route& route, const char* why,
                         int error, const char* then) {
  char note[kOpenNoteMax];
  KzTextBuffer out(note, sizeof note - 1);
  out.appendEscaped(currentProgramName());
  out.append(": ");
  out.append(what);
  out.append(" \"");
  out.appendEscaped(route.path);
  out.append("\"");
  if (why[0] != '\0') {
    out.appendChar(' ');
    out.append(why);
  }
  out.append(" (");
  out.append(strerror(error));
  out.append("); ");
  out.append(then);
  char hint[PATH_MAX + 128];
  KzTextBuffer group(hint, sizeof hint);
  if (groupWouldAdmit(route.path, error, &group)) {
    out.append(". ");
    out.append(group.data(), group.size());
  }
  size_t length = out.size();
  note[length++] = '\n';
  writeToStandardError(note, length);
}

void closeRoute(Route* route) {
  if (route->destination == kToFile && route->fileTried && route->fd >= 0) {
    close(route->fd);
  }
  route->fileTried = false;
  route->fd = -1;
}

// The process may have been started with a standard stream closed; the log
// must not take its number, or the listing would land in the log.
int aboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// Opens the file of a route. Non-blocking, so that a FIFO without a reader
// fails at once (ENXIO) instead of waiting for one; a FIFO with a reader is
// written to without ever blocking for long (writeToStream). A regular file
// is opened for reading too when it may be, so that a line left unfinished
// in it can be seen and ended.
int openRouteFile(Route* route, int* error) {
  if (route->pathError != 0) {
    *error = route->pathError;
    return -1;
  }
  const int flags = O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                    (route->noFollow ? O_NOFOLLOW : 0);
  int fd =
      aboveStandardStreams(open(route->path, flags | O_WRONLY | O_CREAT, 0644));
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct stat st;
  route->regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  route->readable = false;
  if (route->regular) {
    // The same file again, read-write; taken only when it is the very file
    // opened above, not one put in its place since.
    int both = aboveStandardStreams(open(route->path, flags | O_RDWR));
    struct stat again;
    if (both >= 0 && fstat(both, &again) == 0 && again.st_dev == st.st_dev &&
        again.st_ino == st.st_ino) {
      close(fd);
      fd = both;
      route->readable = true;
    } else if (both >= 0) {
      close(both);
    }
  }
  return fd;
}

// The descriptor of a FILE route, opened at its first record so that a run
// with nothing to say leaves no file behind; -1 when it cannot be opened,
// which is said once on standard error.
int routeDescriptor(Route* route) {
  if (!route->fileTried) {
    route->fileTried = true;
    int error = 0;
    route->fd = openRouteFile(route, &error);
    if (route->fd < 0) {
      noteOnStandardError("the log file", *route, "cannot be opened", error,
                          "log records go to standard error");
    }
  }
  return route->fd;
}

// Serialises the programs' appends to one log, so that a record cut short
// by a full disk can be taken out again before anyone writes after it.
// Waits briefly at most: a process stopped while it holds the lock must not
// stop the others, who then append without it.
bool lockLog(int fd) {
  for (int tries = 0; tries < 100; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    struct timespec pause = {0, 1000000};  // 1 ms
    nanosleep(&pause, nullptr);
  }
  return false;
}

// Appends a record to a regular file as one piece, or leaves nothing of it
// that the next record could run into. `record[-1]` must be writable: when
// the file ends inside a line (a record torn elsewhere), a line feed goes
// in front so that this record starts on a line of its own. False with
// *error set when the record is not in the file.
bool appendToRegularFile(const Route& route, char* record, size_t length,
                         int* error) {
  const int fd = route.fd;
  const bool locked = lockLog(fd);
  struct stat st;
  const off_t before = fstat(fd, &st) == 0 ? st.st_size : -1;
  char* data = record;
  size_t size = length;
  char last = '\n';
  if (route.readable && before > 0 && pread(fd, &last, 1, before - 1) == 1 &&
      last != '\n') {
    *--data = '\n';
    ++size;
  }
  size_t done = 0;
  *error = 0;
  while (done < size) {
    const ssize_t written = write(fd, data + done, size - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      // Without the lock another record may already follow the piece that
      // went in; the rest would not join it.
      if (!locked) break;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    *error = written < 0 ? errno : ENOSPC;
    break;
  }
  if (done > 0 && done < size) {
    // A piece of the record went in (a full disk, a file-size limit). Under
    // the lock nobody has written since: take it out again. Otherwise end
    // its line, so that at least the next record stands apart.
    if (!(locked && before >= 0 && ftruncate(fd, before) == 0)) {
      while (write(fd, "\n", 1) < 0 && errno == EINTR) {
      }
    }
    if (*error == 0) *error = ENOSPC;
  }
  if (locked) flock(fd, LOCK_UN);
  return done == size;
}

// Writes a record to a FIFO, a terminal or a device, opened non-blocking:
// waits for room at most `waitMs` in all, so a reader that stops reading
// cannot hang the program. A record cut short has its line ended.
// False with *error set when the record did not go out whole.
bool writeToStream(int fd, const char* record, size_t length, int waitMs,
                   int* error) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  size_t done = 0;
  *error = 0;
  while (done < length) {
    const ssize_t written = write(fd, record + done, length - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long waited = (now.tv_sec - start.tv_sec) * 1000 +
                          (now.tv_nsec - start.tv_nsec) / 1000000;
      struct pollfd ready = {fd, POLLOUT, 0};
      if (waited < waitMs &&
          poll(&ready, 1, static_cast<int>(waitMs - waited)) > 0)
        continue;
      *error = EAGAIN;
      break;
    }
    *error = written < 0 ? errno : EIO;
    break;
  }
  if (done > 0 && done < length) {
    while (write(fd, "\n", 1) < 0 && errno == EINTR) {
    }
  }
  return done == length;
}

// Sends a record to where its level goes. A record that a FILE route
// cannot take goes to standard error instead, so none is lost, and the
// first such failure of the route is said there once. True when the
// record went to standard error.
bool deliver(Route* route, char* record, size_t length) {
  if (route == nullptr || route->destination != kToFile) {
    writeToStandardError(record, length);
    return true;
  }
  const int fd = routeDescriptor(route);
  if (fd < 0) {
    writeToStandardError(record, length);
    return true;
  }
  int error = 0;
  // Once a stream has failed to take a record in time, later records do
  // not wait for it again: a run with many records must not take as many
  // seconds.
  const bool written =
      route->regular ? appendToRegularFile(*route, record, length, &error)
                     : writeToStream(fd, record, length,
                                     route->failureNoted ? 0 : 1000, &error);
  if (written) return false;
  if (!route->failureNoted) {
    route->failureNoted = true;
    noteOnStandardError("a log record cannot be written to", *route, "", error,
                        "such records go to standard error");
  }
  writeToStandardError(record, length);
  return true;
}

// The route that finally takes a level's records, following GOESTO as it
// stands now; null when the chain loops (the records then go to standard
// error, so nothing is lost).
Route* resolveRoute(KzSvcLevel level) {
  for (int hops = 0; hops <= KZ_LEVEL_COUNT; ++hops) {
    Route* route = &routes[level];
    if (route->destination != kGoesTo) return route;
    level = route->goesTo;
  }
  return nullptr;
}

bool parseLevel(const char* text, size_t length, KzSvcLevel* level) {
  for (int i = 0; i < KZ_LEVEL_COUNT; ++i) {
    if (strlen(kLevelNames[i]) == length &&
        memcmp(kLevelNames[i], text, length) == 0) {
      *level = static_cast<KzSvcLevel>(i);
      return true;
    }
  }
  return false;
}

void appendTimeStamp(KzTextBuffer* out) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm utc;
  gmtime_r(&now.tv_sec, &utc);
  char stamp[kTimeStampMax];
  size_t length = strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  stamp[length] = '\0';
  out->appendFormat("%s.%03dZ", stamp, static_cast<int>(now.tv_nsec / 1000000));
}

// Ends a built line: "..." when it was cut, then the newline. The buffer
// was built with room for both. Returns the length to write.
size_t finishLine(char* line, const KzTextBuffer& out) {
  size_t length = out.size();
  if (out.truncated()) {
    memcpy(line + length, "...", 3);
    length += 3;
  }
  line[length++] = '\n';
  return length;
}

}  // namespace

kz_svc_handle_t kz_tav_svc_handle = &tavHandle;
kz_svc_handle_t kz_tav_config_svc_handle = &tavConfigHandle;

void kz_svc_set_program_name(const char* name) {
  if (name == nullptr) name = "";
  KzTextBuffer out(programName, sizeof programName);
  out.append(baseName(name));
  if (out.truncated()) programName[0] = '\0';
}

namespace {

void setRouting(const char* routing, bool noFollow, uint32_t* status) {
  uint32_t result = TAV_MSG_ROUTING_SYNTAX;
  const char* first = routing != nullptr ? strchr(routing, ':') : nullptr;
  const char* second = first != nullptr ? strchr(first + 1, ':') : nullptr;
  KzSvcLevel level;
  if (second != nullptr &&
      parseLevel(routing, static_cast<size_t>(first - routing), &level)) {
    const char* destination = first + 1;
    size_t destinationLength = static_cast<size_t>(second - destination);
    const char* target = second + 1;
    size_t targetLength = strlen(target);
    Route next = {};
    next.fd = -1;
    bool valid = false;
    if (destinationLength == 4 && memcmp(destination, "FILE", 4) == 0) {
      // The path is everything after the second colon, colons included.
      valid = targetLength > 0;
      next.destination = kToFile;
      next.noFollow = noFollow;
      if (targetLength < sizeof next.path) {
        memcpy(next.path, target, targetLength + 1);
      } else {
        // No file has such a name; the route's records go to standard
        // error with the note that says so, like any log that cannot be
        // opened.
        next.pathError = ENAMETOOLONG;
        const size_t kept = sizeof next.path - 4;
        memcpy(next.path, target, kept);
        memcpy(next.path + kept, "...", 4);
      }
    } else if (destinationLength == 6 &&
               memcmp(destination, "GOESTO", 6) == 0) {
      valid = parseLevel(target, targetLength, &next.goesTo);
      next.destination = kGoesTo;
    } else if (destinationLength == 7 &&
               memcmp(destination, "DISCARD", 7) == 0) {
      valid = strcmp(target, "-") == 0;
      next.destination = kDiscard;
    }
    if (valid) {
      closeRoute(&routes[level]);
      routes[level] = next;
      result = 0;
    }
  }
  if (status != nullptr) *status = result;
}

}  // namespace

void kz_svc_routing(const char* routing, uint32_t* status) {
  setRouting(routing, false, status);
}

void kz_svc_routing_no_links(const char* routing, uint32_t* status) {
  setRouting(routing, true, status);
}

void kz_svc_printf_withfile(kz_svc_handle_t handle, const char* source_file,
                            int line, const char* types, int /*subcomponent*/,
                            unsigned /*attributes*/, uint32_t code, ...) {
  // Callers may still want the errno of what they are reporting.
  const int savedErrno = errno;
  const KzMessage* message = kz_catalogue_entry(code);
  KzSvcLevel level = message != nullptr ? message->level : KZ_LEVEL_ERROR;
  Route* route = resolveRoute(level);
  lastRecordOnStderr = false;
  // A discarded level costs no formatting: verbose notices may come once
  // per listed entry.
  if (route != nullptr && route->destination == kDiscard) {
    errno = savedErrno;
    return;
  }

  // Room for "...\n" at the end, and for a line feed in front (see
  // appendToRegularFile). The file of a route is opened before the record
  // is made, so that its kind sets the record's length.
  const bool stream = route != nullptr && route->destination == kToFile &&
                      routeDescriptor(route) >= 0 && !route->regular;
  char buffer[kRecordMax + 1];
  char* const record = buffer + 1;
  KzTextBuffer out(record, (stream ? kStreamRecordMax : kRecordMax) - 4);
  appendTimeStamp(&out);
  out.appendChar(' ');
  out.appendEscaped(currentProgramName());
  out.appendFormat("[%ld] %s 0x%08x ", static_cast<long>(getpid()),
                   kLevelNames[level], static_cast<unsigned>(code));
  out.appendEscaped(source_file != nullptr ? baseName(source_file) : "?");
  out.appendFormat(":%d ", line);
  out.appendEscaped(handle != nullptr && handle->name != nullptr ? handle->name
                                                                 : "-");
  out.append(": ");

  if (message == nullptr) {
    // Without an entry nothing says what the arguments are; none is read.
    kz_unknown_text(code, &out);
    if (types != nullptr && types[0] != '\0') {
      out.append(" [arguments not shown]");
    }
  } else if (kz_types_agree(*message, types)) {
    va_list args;
    va_start(args, code);
    kz_fill_text(*message, args, &out);
    va_end(args);
  } else {
    // Reading arguments of other types than were passed is undefined, so
    // the record keeps the raw text and tells what did not match.
    out.append(message->text);
    out.append(" [arguments not shown: passed \"");
    out.appendEscaped(types != nullptr ? types : "(null)");
    out.append("\", expected \"");
    out.append(message->types);
    out.append("\"]");
  }

  size_t length = finishLine(record, out);
  lastRecordOnStderr = deliver(route, record, length);
  errno = savedErrno;
}

bool kz_svc_last_record_on_stderr() { return lastRecordOnStderr; }

void kz_fprintf(FILE* stream, uint32_t code, ...) {
  if (stream == nullptr) return;
  char line[kRecordMax];
  KzTextBuffer out(line, kRecordMax - 4);  // room for "...\n"
  out.appendEscaped(currentProgramName());
  out.append(": ");
  const KzMessage* message = kz_catalogue_entry(code);
  if (message != nullptr) {
    va_list args;
    va_start(args, code);
    kz_fill_text(*message, args, &out);
    va_end(args);
  } else {
    kz_unknown_text(code, &out);
  }
  out.appendFormat(" [0x%08x]", static_cast<unsigned>(code));
  size_t length = finishLine(line, out);
  fwrite(line, 1, length, stream);
  fflush(stream);
}

void kz_svc_reset_log_for_tests() {
  for (Route& route : routes) {
    closeRoute(&route);
    route = Route();
    route.fd = -1;
  }
  programName[0] = '\0';
  lastRecordOnStderr = false;
}

void kz_svc_reset_for_tests() {
  kz_svc_reset_log_for_tests();
  kz_code_page_reset_for_tests();
}
