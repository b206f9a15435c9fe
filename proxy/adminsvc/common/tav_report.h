// How the programs report: log records, and messages on standard error.
//
//   TAV_LOG(group, types, code, args...)     one log record, always
//   TAV_REPORT(group, types, code, args...)  on the run's channel: a log
//                                            record, or a line on standard
//                                            error
//
// Both fill in the calling source file and line. `types` lists the
// arguments' types ("%s%s%x"), as the catalogue entry of `code` expects
// them. The channel is a setting of the run: each program chooses it once,
// at start-up (tav_tool_startup), so code shared by both programs never
// picks one. Listing messages (an entry or directory that cannot be read,
// output that cannot be written) are always logged.
//
// A failing run says why once: the layer that finds the failure reports
// it, and no layer above reports it again. Records of ERROR or FATAL
// severity are counted (tav_failure_records), so that the run can tell
// whether its failure has been reported. When the run echoes failures
// (a person at a terminal, tav_echo_failures), each such record that goes
// to the log is also written as one line on standard error; one that went
// there anyway is not written twice.
#ifndef PROXY_ADMINSVC_COMMON_TAV_REPORT_H
#define PROXY_ADMINSVC_COMMON_TAV_REPORT_H

#include <stdint.h>
#include <stdio.h>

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

template <class... Args>
inline void tav_log_at(const char* file, int line, TavMessageGroup group,
                       const char* types, uint32_t code, Args... args) {
  if (tav_records_muted()) return;
  const TavLogSite site = tav_log_site(group);
  kz_svc_printf_withfile(site.handle, file, line, types, site.subcomponent,
                         kTavLogAttributes, code, args...);
  if (tav_count_record(code, true)) kz_fprintf(stderr, code, args...);
}

template <class... Args>
inline void tav_report_at(const char* file, int line, TavMessageGroup group,
                          const char* types, uint32_t code, Args... args) {
  if (tav_records_muted()) return;
  // kz_fprintf reads the arguments the catalogue names; a call that passes
  // others goes the log's way, which says so without reading them.
  if (tav_report_channel() == TavReportChannel::kStandardError &&
      kz_message_takes(code, types)) {
    kz_fprintf(stderr, code, args...);
    tav_count_record(code, false);
  } else {
    tav_log_at(file, line, group, types, code, args...);
  }
}

#define TAV_LOG(group, types, code, ...) \
  tav_log_at(__FILE__, __LINE__, group, types, code, ##__VA_ARGS__)
#define TAV_REPORT(group, types, code, ...) \
  tav_report_at(__FILE__, __LINE__, group, types, code, ##__VA_ARGS__)

#endif  // PROXY_ADMINSVC_COMMON_TAV_REPORT_H
