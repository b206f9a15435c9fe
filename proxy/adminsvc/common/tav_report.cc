#include "tav_report.h"

#include <kzsvc/tav_messages.h>
#include <kztav/tav_file.h>

namespace {

TavReportChannel channel = TavReportChannel::kLog;
unsigned failures = 0;
bool echo = false;
bool muted = false;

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
  return echo && logged && !kz_svc_last_record_on_stderr();
}

TavRecordsMuted::TavRecordsMuted() : before_(muted) { muted = true; }

TavRecordsMuted::~TavRecordsMuted() { muted = before_; }

bool tav_records_muted() { return muted; }
