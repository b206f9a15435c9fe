// Start-up sequence shared by both programs: message facility, --help and
// --version, a final "-d", argument count and usage error, log path, log
// routing.
#ifndef PROXY_ADMINSVC_COMMON_TAV_STARTUP_H
#define PROXY_ADMINSVC_COMMON_TAV_STARTUP_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "tav_listing.h"
#include "tav_report.h"
#include "tav_web_space.h"

// What sets one program's run apart from the other's, chosen once, at
// start-up, by its main.
struct TavRunSettings {
  TavReportChannel reports;  // configuration messages
  TavEntryReader entries;    // how listed entries are read
};

struct TavStartup {
  // The first positional argument, the "-d" flag and the run's entry reader.
  TavListingRequest listing;
  const char* serverName = nullptr;  // second positional argument
  TavLCPString logPath;              // third argument, or the default log
  // --servers [NAME]: a report of the servers the configuration defines
  // (serverName: NAME, or null for every server) instead of a listing.
  bool servers = false;
  // The command line, for a record of a failure no layer has reported.
  int argc = 0;
  char** argv = nullptr;
};

// What start-up tells about the program itself, and how its run differs
// from the other program's. Each text ends in a newline.
struct TavToolInfo {
  const char* name;       // as the usage, help and version lines show it
  const char* summary;    // what a run does
  const char* arguments;  // the listing path and the server name, explained
  const char* reads;      // the files a run reads, in order
  TavRunSettings run;     // in force from the first step of start-up on
};

// tav_tool_startup's result when the run goes on to list.
enum { TAV_STARTUP_RUN = -1 };

// Runs the start-up sequence with the program's run settings. Returns
// TAV_STARTUP_RUN with `startup` filled and the log routed (left on
// standard error when the log path cannot be held), for a listing or for
// --servers [NAME]; otherwise the exit status that main returns as it is:
// 0 after --help or --version (on standard output), 1 after a usage error
// (a listing's command line with other than two or three arguments before
// a final "-d", or whose listing path or server name begins with "-":
// "Usage: ..." on standard error, after a line that names such an
// argument, then one newline on standard output, which the console
// expects), or TAV_MSG_OUTPUT_FAILED when the help or
// version could not be written. A run whose standard error is a terminal
// echoes its failure records there (tav_echo_failures).
[[nodiscard]] int tav_tool_startup(int argc, char** argv,
                                   const TavToolInfo& tool,
                                   TavStartup* startup);

// The exit status of a run that ended with `result`, after the count of
// the warnings the run left out (tav_report_left_out). A failure that no
// layer has reported since `recordsBefore` (tav_failure_records) gets its
// record here, naming the command line and the result, so that every
// failing run says why.
[[nodiscard]] int tav_end_run(const TavStartup& startup, uint32_t result,
                              unsigned recordsBefore);

#endif  // PROXY_ADMINSVC_COMMON_TAV_STARTUP_H
