// How the programs report: log records, and messages on standard error.
//
//   TAV_LOG(group, code, args...)     one log record, always
//   TAV_REPORT(group, code, args...)  on the run's channel: a log record,
//                                     or a line on standard error
//
// Both fill in the calling source file and line. `code` is a constant of
// <kzsvc/tav_messages.h>, and the arguments must be of the kinds its
// catalogue entry names (a const char* for %s, an int for %d, an unsigned
// for %x): the kinds are taken from the arguments' C++ types and held
// against the catalogue when the call is compiled, so a call that does not
// agree does not build.
//
// The channel is a setting of the run: each program chooses it once, at
// start-up (tav_tool_startup), so code shared by both programs never picks
// one. Listing messages (an entry or directory that cannot be read, output
// that cannot be written) are always logged.
//
// A failing run says why once: the layer that finds the failure reports
// it, and no layer above reports it again. Records of ERROR or FATAL
// severity are counted (tav_failure_records), so that the run can tell
// whether its failure has been reported. When the run echoes failures
// (a person at a terminal, tav_echo_failures), each such record that goes
// to the log is also written as one line on standard error; one that went
// there anyway is not written twice.
//
// A run writes the first kTavRecordsOfAKind warnings (and notices) of each
// code; past them a record of that code is only counted, and the run's end
// (tav_report_left_out) tells how many were left out, in one record per
// code. A configuration that says the same thing a million times (files
// that include each other) thus leaves a log of a few lines. Failure
// records are never left out.
#ifndef PROXY_ADMINSVC_COMMON_TAV_REPORT_H
#define PROXY_ADMINSVC_COMMON_TAV_REPORT_H

#include <stdint.h>
#include <stdio.h>

#include <kzsvc/kz_message_catalogue.h>
#include <kzsvc/kz_svc.h>

enum class TavReportChannel { kLog, kStandardError };

// What a message is about. It decides the log handle and the subcomponent
// number of its records: numbers the serviceability library files records
// under and otherwise leaves alone.
enum class TavMessageGroup {
  kListing,        // kz_tav_svc_handle, subcomponent 0
  kConfiguration,  // kz_tav_config_svc_handle, subcomponent 3
};

// The attribute word every record of the programs carries; like the
// subcomponent, the library keeps it for its own use.
constexpr unsigned kTavLogAttributes = 0x20;

// Sets the run's channel; the default, before start-up, is the log.
void tav_set_report_channel(TavReportChannel channel);
TavReportChannel tav_report_channel();

// How many failure records the process has written so far.
unsigned tav_failure_records();
// Whether failure records that go to the log are echoed on standard error;
// off until start-up turns it on.
void tav_echo_failures(bool on);
// Counts the record of `code` just written; `logged`: it went through the
// log. True when it is to be echoed on standard error.
bool tav_count_record(uint32_t code, bool logged);

// How many warnings of one code a run writes.
constexpr unsigned kTavRecordsOfAKind = 10;
// Whether warnings past kTavRecordsOfAKind of a code are left out; off
// until start-up turns it on, so that tests see every record.
void tav_cap_records(bool on);
// Whether the record of `code` about to be written is taken, counting it;
// `logged`: it goes through the log (else on standard error). False for a
// warning past the cap, which is counted as left out.
bool tav_take_record(uint32_t code, TavMessageGroup group, bool logged);
// Writes, for each code of which warnings were left out, one record
// (TAV_MSG_LEFT_OUT_COUNT) of how many, where those of its kind went,
// and starts the count again.
void tav_report_left_out();

// Points the support library's warnings (kztav: a configuration line that
// is ignored) at TAV_LOG, so that they reach the log the way every record
// does: muted with the others, counted, echoed. Start-up does it; until
// then the library drops them. Logged, not on the run's channel: both
// programs keep these warnings in the log.
void tav_take_platform_reports();

// While one lives, no record is written or counted: for a second reading
// of a configuration whose first reading has said all there is to say.
class TavRecordsMuted {
 public:
  TavRecordsMuted();
  ~TavRecordsMuted();
  TavRecordsMuted(const TavRecordsMuted&) = delete;
  TavRecordsMuted& operator=(const TavRecordsMuted&) = delete;

 private:
  bool before_;
};
bool tav_records_muted();

// Where a group's records are filed. The handle variables are read at every
// call: they belong to the library, which may change them.
struct TavLogSite {
  kz_svc_handle_t handle;
  int subcomponent;
};
inline TavLogSite tav_log_site(TavMessageGroup group) {
  switch (group) {
    case TavMessageGroup::kConfiguration: return {kz_tav_config_svc_handle, 3};
    case TavMessageGroup::kListing: break;
  }
  return {kz_tav_svc_handle, 0};
}

// The types text of a call's arguments, held against the catalogue entry
// of kCode when the call is compiled.
template <uint32_t kCode, class... Args>
constexpr const char* tav_argument_types() {
  static_assert(kz_catalogue_takes(kCode, kz_argument_types<Args...>.text),
                "the arguments are not of the kinds the message catalogue "
                "gives this code (const char* for %s, int for %d, unsigned "
                "for %x), or the code is not in the catalogue");
  return kz_argument_types<Args...>.text;
}

// The records of TAV_LOG and TAV_REPORT; call them through the macros.
template <uint32_t kCode, class... Args>
inline void tav_log_at(const char* file, int line, TavMessageGroup group,
                       Args... args) {
  constexpr const char* types = tav_argument_types<kCode, Args...>();
  if (tav_records_muted() || !tav_take_record(kCode, group, true)) return;
  const TavLogSite site = tav_log_site(group);
  kz_svc_printf_withfile(site.handle, file, line, types, site.subcomponent,
                         kTavLogAttributes, kCode, args...);
  if (tav_count_record(kCode, true)) kz_fprintf(stderr, kCode, args...);
}

template <uint32_t kCode, class... Args>
inline void tav_report_at(const char* file, int line, TavMessageGroup group,
                          Args... args) {
  if (tav_records_muted()) return;
  if (tav_report_channel() == TavReportChannel::kStandardError) {
    if (!tav_take_record(kCode, group, false)) return;
    kz_fprintf(stderr, kCode, args...);
    tav_count_record(kCode, false);
  } else {
    tav_log_at<kCode>(file, line, group, args...);
  }
}

#define TAV_LOG(group, code, ...) \
  tav_log_at<(code)>(__FILE__, __LINE__, group, ##__VA_ARGS__)
#define TAV_REPORT(group, code, ...) \
  tav_report_at<(code)>(__FILE__, __LINE__, group, ##__VA_ARGS__)

#endif  // PROXY_ADMINSVC_COMMON_TAV_REPORT_H
