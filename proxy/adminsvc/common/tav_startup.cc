#include "tav_startup.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/kz_text_rules.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_msg.h>
#include <kztav/tav_path.h>

namespace {

// Large enough that a listing of a million entries takes a few hundred
// writes, not tens of thousands.
constexpr size_t kStdoutBufferSize = 64 * 1024;
char stdoutBuffer[kStdoutBufferSize];

const char kLogName[] = "msg__quorvel-ls.log";

// The usage line is the catalogue's text, so it reads the same wherever it
// is shown.
void printUsage(FILE* stream, const char* name) {
  char text[KZ_ERROR_TEXT_MAX];
  kz_error_inq_text(TAV_MSG_USAGE, text, nullptr);
  const char* slot = strstr(text, "%1");
  if (slot == nullptr) {
    fprintf(stream, "%s\n", text);
    return;
  }
  fprintf(stream, "%.*s%s%s\n", static_cast<int>(slot - text), text, name,
          slot + 2);
}

void printHelp(const TavToolInfo& tool) {
  printUsage(stdout, tool.name);
  printf("       %s --servers [NAME] | --help | --version\n\n%s\n%s", tool.name,
         tool.summary, tool.arguments);
  printf(
      "  <log-file>      write log records there instead of\n"
      "                  <prefix>/log/%s\n"
      "  -d              describe the entry itself instead of its contents\n"
      "                  (only as the last argument)\n"
      "  --servers [NAME]\n"
      "                  show every server the configuration defines (with\n"
      "                  NAME: the one a listing for NAME uses), with the\n"
      "                  file and line of each setting, and exit\n"
      "  --help          show this help and exit\n"
      "  --version       show the version and exit\n\n"
      "%s"
      "<prefix> is the parent of the directory that holds the program.\n\n"
      "Exit status: 0 listed (or shown); 1 usage error; otherwise the low\n"
      "byte of a message code: 2 not found (--servers NAME: no server is\n"
      "selected), refused or unreadable; 12 memory exhausted; 64 to 79\n"
      "see %s(1). A failing run leaves one record that says why, also\n"
      "on standard error when that is a terminal.\n",
      kLogName, tool.reads, tool.name);
}

// The usage error's lines, on standard error, with the one newline on
// standard output that the console expects. Plain text, no log record: no
// routing is set up yet, and a person reads this.
int usageError(const TavToolInfo& tool) {
  printUsage(stderr, tool.name);
  fprintf(stderr, "Try '%s --help' for more information.\n", tool.name);
  putchar('\n');
  return 1;
}

// A listing path is absolute and a server name is a host or server name:
// neither begins with "-". One that does is a misplaced option (most often
// "-d" put first, which would make the listing path "-d" and the third
// argument a log file in the working directory), and the usage error says
// so before the usage.
bool misplacedOption(const TavToolInfo& tool, const char* argument,
                     const char* what) {
  if (argument == nullptr || argument[0] != '-') return false;
  fprintf(stderr, "%s: the %s \"", tool.name, what);
  kz_show_escaped(argument, [](const char* piece, size_t length, bool) {
    fwrite(piece, 1, length, stderr);
  });
  fprintf(stderr,
          "\" begins with \"-\": no %s does; -d, the only option of a "
          "listing, goes last\n",
          what);
  return true;
}

// An option counts only as the one argument of the command line: the
// console always passes at least a listing path and a server name, so none
// of its arguments, whatever it holds, is ever taken for an option.
// Returns the exit status when argv is an option, else TAV_STARTUP_RUN.
// (--servers, which runs, is told by askedForServers.)
int answerOption(int argc, char** argv, const TavToolInfo& tool) {
  if (argc != 2 || argv[1] == nullptr) return TAV_STARTUP_RUN;
  if (strcmp(argv[1], "--help") == 0) {
    printHelp(tool);
  } else if (strcmp(argv[1], "--version") == 0) {
    printf("%s (%s) %s\n", tool.name, QUORVEL_PACKAGE, QUORVEL_VERSION);
  } else {
    return TAV_STARTUP_RUN;
  }
  return static_cast<int>(tav_finish_output(0));
}

// "--servers" alone or with one name after it. The console's first
// argument is a path, never this word, so its command lines are never
// taken for it.
bool askedForServers(int argc, char** argv) {
  return (argc == 2 || argc == 3) && argv[1] != nullptr &&
         strcmp(argv[1], "--servers") == 0;
}

}  // namespace

int tav_tool_startup(int argc, char** argv, const TavToolInfo& tool,
                     TavStartup* startup) {
  tav_set_report_channel(tool.run.reports);
  tav_take_platform_reports();
  startup->listing.entries = tool.run.entries;
  setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
  // A reader that closes the pipe, or a file-size limit, is a failed write
  // like any other (reported, with its own exit status), not a silent end
  // by signal.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  tavmsg_init(program, 1);

  const int answered = answerOption(argc, argv, tool);
  if (answered != TAV_STARTUP_RUN) return answered;
  startup->argc = argc;
  startup->argv = argv;

  // Only an exact final "-d" is the flag; it is dropped before counting, so
  // it may follow two or three positional arguments.
  startup->listing.contents = true;
  int count = argc;
  if (askedForServers(argc, argv)) {
    // Logged like a listing, to the default log.
    startup->servers = true;
    startup->serverName = argc == 3 ? argv[2] : nullptr;
    count = 3;
  } else {
    if (count > 0 && argv[count - 1] != nullptr &&
        strcmp(argv[count - 1], "-d") == 0) {
      startup->listing.contents = false;
      --count;
    }
    if (count != 3 && count != 4) return usageError(tool);
    if (misplacedOption(tool, argv[1], "listing path") ||
        misplacedOption(tool, argv[2], "server name")) {
      return usageError(tool);
    }
    startup->listing.path = argv[1];
    startup->serverName = argv[2];
  }

  const bool defaultLog = count != 4;
  bool held;
  if (!defaultLog) {
    held = startup->logPath.set(argv[3]);
  } else {
    // Without an install tree there is no default log: the records stay on
    // standard error, and the run fails where it needs the tree.
    const char* logDir = tav_get_path(TAV_PATH_LOG);
    held = logDir != nullptr && startup->logPath.set(logDir) &&
           startup->logPath.append(kLogName);
  }

  // A log path cut short would send the records to another file; without
  // one they stay on standard error, as when the log cannot be opened, and
  // the run goes on. The routing texts are well-formed as made here (but
  // for an empty log path, which sets no route and so leaves the records on
  // standard error too): there is no status to read.
  TavLCPString routing("FATAL:FILE:");
  held = held && routing.append(startup->logPath);
  // The default log lies in the install tree: a link found in its place was
  // not put there by the install and is not written through. A log the
  // caller names is the caller's to choose.
  if (held && defaultLog) {
    kz_svc_routing_no_links(routing.getData(), nullptr);
  } else if (held) {
    kz_svc_routing(routing.getData(), nullptr);
  }
  static const char* const kLevelRoutes[] = {
      "ERROR:GOESTO:FATAL", "WARNING:GOESTO:FATAL", "NOTICE:GOESTO:FATAL",
      "NOTICE_VERBOSE:DISCARD:-"};
  for (const char* route : kLevelRoutes) kz_svc_routing(route, nullptr);
  // A person at a terminal sees why a run fails without opening the log.
  tav_echo_failures(isatty(STDERR_FILENO) == 1);
  // A log of a few lines, however often a configuration repeats itself.
  tav_cap_records(true);
  return TAV_STARTUP_RUN;
}

int tav_end_run(const TavStartup& startup, uint32_t result,
                unsigned recordsBefore) {
  tav_report_left_out();
  if (result != 0 && tav_failure_records() == recordsBefore) {
    TavLCPString arguments;
    for (int i = 1; i < startup.argc; ++i) {
      if ((i > 1 && !arguments.append(" ", 1)) ||
          !arguments.append(startup.argv[i] != nullptr ? startup.argv[i] : "",
                            -1)) {
        break;  // the record still tells the result
      }
    }
    char text[KZ_ERROR_TEXT_MAX];  // every catalogue text fits
    kz_error_inq_text(result, text, nullptr);
    TAV_LOG(TavMessageGroup::kListing, TAV_MSG_RUN_FAILED, arguments.getData(),
            result, text);
  }
  return static_cast<int>(result);
}
