// Stands in for host-name resolution in fuzz targets: names read from fuzz
// input must never reach a DNS server, and a lookup thread per input would
// swamp the run. Every name is unknown. Linked as an object of the target,
// so the library's resolver is never pulled in.
#include <kztav/kztav_proxy.h>

uint32_t tav_resolve_server_name(const char*, TavLCPString&) {
  return TAV_MSG_RESOLVE_FAILED;
}
