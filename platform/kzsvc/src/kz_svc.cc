// Log records, their routing, and messages to a stdio stream.
#include <kzsvc/kz_svc.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <string.h>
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
// Longest program name a record carries; a longer one is not kept.
constexpr size_t kProgramNameMax = 256;
// The note that a log file cannot be opened: its path and a few words.
constexpr size_t kOpenNoteMax = PATH_MAX + 256;
// "YYYY-MM-DDTHH:MM:SS" with room to spare.
constexpr size_t kTimeStampMax = 64;

const char* const kLevelNames[KZ_LEVEL_COUNT] = {
    "FATAL", "ERROR", "WARNING", "NOTICE", "NOTICE_VERBOSE"};

enum Destination { kToStderr = 0, kToFile, kGoesTo, kDiscard };

struct Route {
  Destination destination;
  KzSvcLevel goesTo;     // kGoesTo
  bool fileTried;        // kToFile: open attempted (fd valid when >= 0)
  int fd;
  char path[PATH_MAX];   // kToFile
};

// Zero-initialised: every level goes to standard error until routed.
Route routes[KZ_LEVEL_COUNT];

char programName[kProgramNameMax];

const char* currentProgramName() {
  // Until the program names itself, the C library's short name of the
  // running program is as good a name as any.
  return programName[0] != '\0' ? programName : program_invocation_short_name;
}

const char* baseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Writes all of a record. Only interruptions and short writes (a full disk,
// a pipe) repeat; the rest goes on after a short write so that the next
// record does not start in the middle of a line.
void writeRecord(int fd, const char* record, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, record, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    record += written;
    length -= static_cast<size_t>(written);
  }
}

void closeRoute(Route* route) {
  if (route->destination == kToFile && route->fileTried && route->fd >= 0) {
    close(route->fd);
  }
  route->fileTried = false;
  route->fd = -1;
}

// The descriptor of a FILE route, opened at its first record so that a run
// with nothing to say leaves no file behind. A file that cannot be opened
// sends its records to standard error, said once.
int routeDescriptor(Route* route) {
  if (!route->fileTried) {
    route->fileTried = true;
    int saved = errno;
    int fd = open(route->path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && fd <= STDERR_FILENO) {
      // The process was started with a standard stream closed; the log must
      // not take its place, or the listing would land in the log.
      int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      close(fd);
      fd = moved;
    }
    if (fd < 0) {
      char note[kOpenNoteMax];
      KzTextBuffer out(note, sizeof note - 1);
      out.appendEscaped(currentProgramName());
      out.append(": the log file \"");
      out.appendEscaped(route->path);
      out.append("\" cannot be opened (");
      out.append(strerror(errno));
      out.append("); log records go to standard error");
      size_t length = out.size();
      note[length++] = '\n';
      writeRecord(STDERR_FILENO, note, length);
    }
    route->fd = fd;
    errno = saved;
  }
  return route->fd >= 0 ? route->fd : STDERR_FILENO;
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

void kz_svc_routing(const char* routing, uint32_t* status) {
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
      valid = targetLength > 0 && targetLength < sizeof next.path;
      if (valid) {
        next.destination = kToFile;
        memcpy(next.path, target, targetLength + 1);
      }
    } else if (destinationLength == 6 && memcmp(destination, "GOESTO", 6) == 0) {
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

void kz_svc_printf_withfile(kz_svc_handle_t handle, const char* source_file,
                            int line, const char* types, int /*subcomponent*/,
                            unsigned /*attributes*/, uint32_t code, ...) {
  const KzMessage* message = kz_find_message(code);
  KzSvcLevel level = message != nullptr ? message->level : KZ_LEVEL_ERROR;
  Route* route = resolveRoute(level);
  // A discarded level costs no formatting: verbose notices may come once
  // per listed entry.
  if (route != nullptr && route->destination == kDiscard) return;

  char record[kRecordMax];
  KzTextBuffer out(record, kRecordMax - 4);  // room for "...\n"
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
  int fd = route != nullptr && route->destination == kToFile
               ? routeDescriptor(route)
               : STDERR_FILENO;
  writeRecord(fd, record, length);
}

void kz_fprintf(FILE* stream, uint32_t code, ...) {
  if (stream == nullptr) return;
  char line[kRecordMax];
  KzTextBuffer out(line, kRecordMax - 4);  // room for "...\n"
  out.appendEscaped(currentProgramName());
  out.append(": ");
  const KzMessage* message = kz_find_message(code);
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
}

void kz_svc_reset_for_tests() {
  kz_svc_reset_log_for_tests();
  kz_code_page_reset_for_tests();
}
