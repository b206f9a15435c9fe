// Which listing paths a program accepts for a document root.
#ifndef PROXY_ADMINSVC_COMMON_TAV_PATH_CHECK_H
#define PROXY_ADMINSVC_COMMON_TAV_PATH_CHECK_H

#include <stdint.h>

#include <quorvel/tav_string.h>

// Where a listing path stands with respect to a document root.
enum class TavPathVerdict {
  kInside,   // admitted
  kOutside,  // does not begin with the root on a component boundary
  kParent,   // begins with it, but a ".." component follows
};

// `path` as a listing takes it, and as the web servers take a URL path: runs
// of "/" count as one and "." components are dropped, a final "/" (or one
// a final "." stands after) kept; ".." components stay, for
// tav_judge_listing_path to refuse. The listing path and the document root
// both go through it before the root is looked for and the URL path taken;
// records show them as given. 0, or TAV_MSG_NO_MEMORY (`out` then
// unchanged).
[[nodiscard]] uint32_t tav_tidy_path(const char* path, TavLCPString* out);

// kInside when `listingPath` lies inside `documentRoot`: it begins with the
// document root on a path-component boundary (it equals the root, or the
// root ends with "/", or the next character is "/") and has no ".."
// component after it, which could climb out of the root again. An empty
// (or null) document root admits nothing.
TavPathVerdict tav_judge_listing_path(const char* listingPath,
                                      const char* documentRoot);

// Sets `out` to `path` taken from `base` when it does not begin with "/",
// in clean form: no "." component, no ".." (each takes the component
// before it away; at the root it stays at the root), no doubled or final
// "/". The work is done on the text alone, never through the file system:
// with a symbolic link in `base`, "link/.." names the directory that holds
// the link, as a person reading the configuration sees it. A relative base
// gives a relative result (leading ".." kept; "." when nothing is left).
// 0, or TAV_MSG_NO_MEMORY (`out` then unchanged).
[[nodiscard]] uint32_t tav_clean_path(const char* base, const char* path,
                                      TavLCPString* out);

#endif  // PROXY_ADMINSVC_COMMON_TAV_PATH_CHECK_H
