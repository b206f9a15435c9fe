// Text search in the local code page: a match starts only where a
// character starts. The code page is asked for at every call, because it
// belongs to the process's locale, not to the text.
#ifndef PROXY_ADMINSVC_COMMON_TAV_LOCAL_TEXT_H
#define PROXY_ADMINSVC_COMMON_TAV_LOCAL_TEXT_H

#include <kzsvc/kz_svc.h>
#include <kztav/tav_strsupport.h>

// First occurrence of `pattern` in `text`, or null.
inline const char* tav_find_text(const char* text, const char* pattern) {
  return lox_strstr(tavsvc_get_local_code_page(), text, pattern);
}

// True when a byte search finds what tav_find_text finds in the local code
// page, so that a line can be scanned once for several markers.
inline bool tav_byte_search_exact() {
  return lox_byte_search_exact(tavsvc_get_local_code_page());
}

#endif  // PROXY_ADMINSVC_COMMON_TAV_LOCAL_TEXT_H
