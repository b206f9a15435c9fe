// Reporting calls whose arguments do not agree with the catalogue entry of
// their code. Each must fail to build, with the reporting layer's own
// message; the tests in CMakeLists.txt build one at a time (TAV_MISMATCH
// names it) and look for that message. The last, agreeing, must build, so
// that the others are known to fail for their arguments alone.
#include <kzsvc/tav_messages.h>

#include "tav_report.h"

void reportMismatch([[maybe_unused]] const char* path,
                    [[maybe_unused]] long line,
                    [[maybe_unused]] unsigned status) {
  using G = TavMessageGroup;
#if defined(TAV_MISMATCH_WRONG_KIND)
  // A long where the entry names an int.
  TAV_REPORT(G::kConfiguration, TAV_MSG_LINE_IGNORED, path, line, "a NUL");
#elif defined(TAV_MISMATCH_TOO_FEW)
  TAV_LOG(G::kListing, TAV_MSG_OUTPUT_FAILED, "standard output");
#elif defined(TAV_MISMATCH_TOO_MANY)
  TAV_REPORT(G::kConfiguration, TAV_MSG_CONFIG_OPEN, path, "why", 1);
#elif defined(TAV_MISMATCH_SWAPPED)
  // The line in place of the file.
  TAV_REPORT(G::kConfiguration, TAV_MSG_INCLUDE_LOOP, 1, path, path);
#elif defined(TAV_MISMATCH_UNSIGNED_FOR_INT)
  TAV_LOG(G::kListing, TAV_MSG_ENTRY_UNREADABLE, path, "why", status);
#elif defined(TAV_MISMATCH_UNKNOWN_CODE)
  TAV_LOG(G::kListing, 0x12345678u);
#else
  TAV_REPORT(G::kConfiguration, TAV_MSG_LINE_IGNORED, path,
             static_cast<int>(line), "a NUL");
  TAV_LOG(G::kConfiguration, TAV_MSG_DIR_OPEN, path, "why", status);
#endif
}
