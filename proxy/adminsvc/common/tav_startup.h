// Start-up sequence shared by both programs: message facility, a final
// "-d", argument count and usage error, log path, log routing.
#ifndef PROXY_ADMINSVC_COMMON_TAV_STARTUP_H
#define PROXY_ADMINSVC_COMMON_TAV_STARTUP_H

#include <stdint.h>

#include <quorvel/tav_string.h>

struct TavStartup {
  const char* listingPath = nullptr;  // first positional argument
  const char* serverName = nullptr;   // second positional argument
  bool listContents = true;           // false when the last argument is "-d"
  TavLCPString logPath;               // third argument, or the default log
};

// Reports the usage error of `program` (each program has its own way).
typedef void (*TavUsageReporter)(const char* program);

// Runs the start-up sequence. Returns 0 with `startup` filled and the log
// routed, or 1 after a usage error (reported through `reportUsage`, then one
// newline on standard output); main returns that 1 as it is.
int tav_tool_startup(int argc, char** argv, TavUsageReporter reportUsage,
                     TavStartup* startup);

// Flushes standard output and checks that every write reached it. Returns
// `result` when it did; otherwise logs the failure and returns
// TAV_MSG_OUTPUT_FAILED (unless `result` already is a failure).
uint32_t tav_finish_output(uint32_t result);

#endif  // PROXY_ADMINSVC_COMMON_TAV_STARTUP_H
