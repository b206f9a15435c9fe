// The whole run of a listing program: start-up, its configuration reader,
// the listing pipeline (tav_web_space.h), or the report of --servers. A
// program is its TavToolInfo (texts and run settings) and its reader; its
// main is one call:
//
//   int main(int argc, char** argv) {
//     return tav_tool_main<TavApacheReader>(argc, argv, kTool);
//   }
//
// `Reader` is a class the program defines, default-constructible, with
//   uint32_t read(const char* serverName);  // 0, or a code it has reported
//   TavWebSpace webSpace();                 // after read() gave 0; what it
//                                           // points to lives in the reader
//   uint32_t reportServers();               // --servers: every server the
//                                           // configuration defines
//   uint32_t reportChoice(const char* serverName);
//                                           // --servers NAME: reads as
//                                           // read() does, then shows the
//                                           // server chosen and what
//                                           // webSpace() gives
// Both reports print on standard output (tav_server_report.h) and return 0
// or a code they have reported.
#ifndef PROXY_ADMINSVC_COMMON_TAV_TOOL_H
#define PROXY_ADMINSVC_COMMON_TAV_TOOL_H

#include <stdint.h>

#include "tav_report.h"
#include "tav_startup.h"
#include "tav_web_space.h"

// Returns the exit status: start-up's own (--help, --version, a usage
// error), else the run's code (the parent sees its low byte).
template <class Reader>
[[nodiscard]] int tav_tool_main(int argc, char** argv,
                                const TavToolInfo& tool) {
  TavStartup startup;
  const int answered = tav_tool_startup(argc, argv, tool, &startup);
  if (answered != TAV_STARTUP_RUN) return answered;
  const unsigned records = tav_failure_records();
  // The reader, and everything the web space points to, lives until the
  // listing is done and is released on every way out.
  Reader reader;
  uint32_t rc;
  if (startup.servers) {
    rc = startup.serverName != nullptr ? reader.reportChoice(startup.serverName)
                                       : reader.reportServers();
    rc = tav_finish_output(rc);
  } else {
    rc = reader.read(startup.serverName);
    if (rc == 0) rc = tav_list_web_space(startup.listing, reader.webSpace());
  }
  return tav_end_run(startup, rc, records);
}

#endif  // PROXY_ADMINSVC_COMMON_TAV_TOOL_H
