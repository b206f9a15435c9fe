#include "tav_startup.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/kztav_proxy.h>

namespace {

// Large enough that a listing of a million entries takes a few hundred
// writes, not tens of thousands.
char stdoutBuffer[1 << 16];

const char kLogName[] = "msg__quorvel-ls.log";

}  // namespace

int tav_tool_startup(int argc, char** argv, TavUsageReporter reportUsage,
                     TavStartup* startup) {
  setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  tavmsg_init(program, 1);

  // Only an exact final "-d" is the flag; it is dropped before counting, so
  // it may follow two or three positional arguments.
  startup->listContents = true;
  int count = argc;
  if (count > 0 && argv[count - 1] != nullptr &&
      strcmp(argv[count - 1], "-d") == 0) {
    startup->listContents = false;
    --count;
  }
  if (count != 3 && count != 4) {
    reportUsage(program);
    putchar('\n');
    return 1;
  }
  startup->listingPath = argv[1];
  startup->serverName = argv[2];

  if (count == 4) {
    startup->logPath.set(argv[3]);
  } else {
    const char* logDir = tav_get_path(2);
    startup->logPath.set(logDir != nullptr ? logDir : "");
    startup->logPath.append(kLogName);
  }

  TavLCPString routing("FATAL:FILE:");
  routing.append(startup->logPath);
  uint32_t status = 0;
  kz_svc_routing(routing.getData(), &status);
  kz_svc_routing("ERROR:GOESTO:FATAL", &status);
  kz_svc_routing("WARNING:GOESTO:FATAL", &status);
  kz_svc_routing("NOTICE:GOESTO:FATAL", &status);
  kz_svc_routing("NOTICE_VERBOSE:DISCARD:-", &status);
  return 0;
}

uint32_t tav_finish_output(uint32_t result) {
  // A listing that did not reach its reader is not a success, even when
  // every entry was read: the console would show a truncated directory.
  if (fflush(stdout) == 0 && !ferror(stdout)) return result;
  const int error = errno;
  kz_svc_printf_withfile(kz_tav_svc_handle, __FILE__, __LINE__, "%s%s", 0,
                         0x20, TAV_MSG_OUTPUT_FAILED, "standard output",
                         strerror(error));
  return result != 0 ? result : TAV_MSG_OUTPUT_FAILED;
}
