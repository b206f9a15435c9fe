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
  const TavLogSite site = tav_log_site(group);
  kz_svc_printf_withfile(site.handle, file, line, types, site.subcomponent,
                         kTavLogAttributes, code, args...);
}

template <class... Args>
inline void tav_report_at(const char* file, int line, TavMessageGroup group,
                          const char* types, uint32_t code, Args... args) {
  if (tav_report_channel() == TavReportChannel::kStandardError) {
    kz_fprintf(stderr, code, args...);
  } else {
    tav_log_at(file, line, group, types, code, args...);
  }
}

#define TAV_LOG(group, types, code, ...) \
  tav_log_at(__FILE__, __LINE__, group, types, code, ##__VA_ARGS__)
#define TAV_REPORT(group, types, code, ...) \
  tav_report_at(__FILE__, __LINE__, group, types, code, ##__VA_ARGS__)

#endif  // PROXY_ADMINSVC_COMMON_TAV_REPORT_H
