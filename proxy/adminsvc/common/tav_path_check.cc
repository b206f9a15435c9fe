#include "tav_path_check.h"

#include <stdlib.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

#include "tav_url_prefix.h"

namespace {

// True when some "/"-separated component of `text` is exactly "..".
bool hasParentComponent(const char* text) {
  const char* p = text;
  while (*p != 0) {
    while (*p == '/') ++p;
    const char* end = strchr(p, '/');
    const size_t n = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') return true;
    p += n;
  }
  return false;
}

}  // namespace

TavPathVerdict tav_judge_listing_path(const char* listingPath,
                                      const char* documentRoot) {
  if (listingPath == nullptr || documentRoot == nullptr)
    return TavPathVerdict::kOutside;
  // On a component boundary, so /srv/www does not admit /srv/www-private.
  // An empty root admits nothing.
  const size_t rootLen = strlen(documentRoot);
  if (!tav_prefix_takes(listingPath, documentRoot, rootLen))
    return TavPathVerdict::kOutside;
  // The document root itself is the administrator's and is taken as
  // written; what the caller adds must not climb out of it.
  if (hasParentComponent(listingPath + rootLen)) return TavPathVerdict::kParent;
  return TavPathVerdict::kInside;
}

uint32_t tav_check_listing_path(const char* listingPath,
                                const char* documentRoot) {
  return tav_judge_listing_path(listingPath, documentRoot) ==
                 TavPathVerdict::kInside
             ? 0u
             : static_cast<uint32_t>(TAV_MSG_NOT_FOUND);
}

namespace {

// A clean path being built: "/" and components for an absolute path,
// components alone for a relative one, separated by single "/".
struct CleanPath {
  char* text;
  size_t len = 0;
  // Where ".." can take nothing more away: after the root "/", or after
  // the leading ".." components of a relative path.
  size_t floor = 0;
  bool absolute = false;

  void add(const char* p, size_t n) {
    const bool dot = n == 1 && p[0] == '.';
    const bool dotdot = n == 2 && p[0] == '.' && p[1] == '.';
    if (dot) return;  // names the directory it stands in
    if (dotdot && len > floor) {
      size_t cut = len;
      while (cut > floor && text[cut - 1] != '/') --cut;
      len = cut > floor ? cut - 1 : floor;
      return;
    }
    if (dotdot && absolute) return;  // the root's parent is the root
    if (len > 0 && text[len - 1] != '/') text[len++] = '/';
    memcpy(text + len, p, n);
    len += n;
    if (dotdot) floor = len;  // a relative path climbing above its start
  }

  void addAll(const char* path) {
    for (const char* p = path; *p != 0;) {
      while (*p == '/') ++p;
      const char* end = strchr(p, '/');
      const size_t n =
          end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
      if (n > 0) add(p, n);
      p += n;
    }
  }
};

}  // namespace

uint32_t tav_clean_path(const char* base, const char* path,
                        TavLCPString* out) {
  const bool relative = path[0] != '/';
  const size_t size = strlen(path) + (relative ? strlen(base) : 0) + 3;
  CleanPath clean;
  clean.text = static_cast<char*>(malloc(size));
  if (clean.text == nullptr) return TAV_MSG_NO_MEMORY;
  if ((relative ? base : path)[0] == '/') {
    clean.absolute = true;
    clean.text[clean.len++] = '/';
    clean.floor = 1;
  }
  if (relative) clean.addAll(base);
  clean.addAll(path);
  if (clean.len == 0) clean.text[clean.len++] = '.';
  const bool ok = out->set(clean.text, static_cast<int>(clean.len));
  free(clean.text);
  return ok ? 0u : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}
