// Which listing paths a program accepts for a document root.
#ifndef PROXY_ADMINSVC_COMMON_TAV_PATH_CHECK_H
#define PROXY_ADMINSVC_COMMON_TAV_PATH_CHECK_H

#include <stdint.h>

// 0 when `listingPath` lies inside `documentRoot`: it begins with the
// document root on a path-component boundary (it equals the root, or the
// root ends with "/", or the next character is "/") and has no ".."
// component, which could climb out of the root again. Otherwise
// TAV_MSG_NOT_FOUND; nothing is printed or logged. An empty document root
// admits nothing.
[[nodiscard]] uint32_t tav_check_listing_path(const char* listingPath,
                                              const char* documentRoot);

#endif  // PROXY_ADMINSVC_COMMON_TAV_PATH_CHECK_H
