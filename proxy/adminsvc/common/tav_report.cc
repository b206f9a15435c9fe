/*
 * Holds the process-wide state that decides whether a record is written, counted or echoed. The
 * logging templates ask tav_take_record before they write and call tav_count_record afterwards.
 * The end of a run calls tav_report_left_out, which turns the counts of withheld warnings into
 * records and clears them.
 */
#include "tav_report.h"

#include <limits.h>

#include <kzsvc/tav_messages.h>
#include <kztav/tav_file.h>

namespace {

TavReportChannel channel = TavReportChannel::kLog;
unsigned failures = 0;
bool echo = false;
bool muted = false;

// The warnings of each catalogue entry (by its index) a run has written and
// left out, and where those left out went.
struct Kind {
  unsigned written;
  unsigned leftOut;
  TavMessageGroup group;
  bool logged;
};
constexpr size_t kKinds = sizeof kKzCatalogue / sizeof kKzCatalogue[0];
Kind kinds[kKinds];
bool capped = false;

void logIgnoredLine(void* /*context*/, const char* path, int line,
                    const char* reason) {
  TAV_LOG(TavMessageGroup::kConfiguration, TAV_MSG_LINE_IGNORED, path, line,
          reason);
}

}  // namespace

void tav_take_platform_reports() {
  tav_set_line_ignored_hook(logIgnoredLine, nullptr);
}

void tav_set_report_channel(TavReportChannel to) { channel = to; }

TavReportChannel tav_report_channel() { return channel; }

unsigned tav_failure_records() { return failures; }

void tav_echo_failures(bool on) { echo = on; }

bool tav_count_record(uint32_t code, bool logged) {
  if (kz_message_level(code) > KZ_LEVEL_ERROR) return false;
  ++failures;
  // Asks about the record written last, so no other record may come between the write and this
  // call.
  return echo && logged && !kz_svc_last_record_on_stderr();
}

void tav_cap_records(bool on) { capped = on; }

bool tav_take_record(uint32_t code, TavMessageGroup group, bool logged) {
  // The summary code is exempt, or a run with more than ten capped codes would lose some of its
  // summaries.
  if (!capped || code == TAV_MSG_LEFT_OUT_COUNT ||
      kz_message_level(code) <= KZ_LEVEL_ERROR) {
    return true;
  }
  const int index = kz_catalogue_index(code);
  if (index < 0) return true;
  Kind& kind = kinds[index];
  if (kind.written < kTavRecordsOfAKind) {
    ++kind.written;
    return true;
  }
  // The latest warning left out decides where the summary goes. Of 25 warnings 10 are written and
  // 15 counted here.
  kind.group = group;
  kind.logged = logged;
  ++kind.leftOut;
  return false;
}

void tav_report_left_out() {
  for (size_t i = 0; i < kKinds; ++i) {
    Kind& kind = kinds[i];
    if (kind.leftOut != 0) {
      const int count =
          kind.leftOut > INT_MAX ? INT_MAX : static_cast<int>(kind.leftOut);
      const unsigned code = kKzCatalogue[i].code;
      const int kept = static_cast<int>(kTavRecordsOfAKind);
      if (kind.logged) {
        TAV_LOG(kind.group, TAV_MSG_LEFT_OUT_COUNT, count, code, kept);
      } else {
        TAV_REPORT(kind.group, TAV_MSG_LEFT_OUT_COUNT, count, code, kept);
      }
    }
    // Cleared even when nothing was left out, so that the next run again gets its full ten.
    kind = Kind();
  }
}

// Remembering the earlier state lets these nest: when an inner one ends, records stay muted until
// the outer one ends.
TavRecordsMuted::TavRecordsMuted() : before_(muted) { muted = true; }

TavRecordsMuted::~TavRecordsMuted() { muted = before_; }

bool tav_records_muted() { return muted; }
