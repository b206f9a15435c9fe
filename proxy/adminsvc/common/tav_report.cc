#include "tav_report.h"

namespace {

TavReportChannel channel = TavReportChannel::kLog;

}  // namespace

void tav_set_report_channel(TavReportChannel to) { channel = to; }

TavReportChannel tav_report_channel() { return channel; }
