#include "tav_path_check.h"

#include <stdlib.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

#include "tav_url_prefix.h"

namespace {

// Hands each "/"-separated component of `text` (runs of "/" count as one;
// none is empty) to `visit(start, length)`, in order, for as long as it
// returns true. False when `visit` stopped the walk.
template <class Visit>
bool forEachComponent(const char* text, Visit visit) {
  for (const char* p = text; *p != 0;) {
    while (*p == '/') ++p;
    const char* end = strchr(p, '/');
    const size_t n = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
    if (n > 0 && !visit(p, n)) return false;
    p += n;
  }
  return true;
}

bool isParent(const char* p, size_t n) {
  return n == 2 && p[0] == '.' && p[1] == '.';
}

// True when some component of `text` is exactly "..".
bool hasParentComponent(const char* text) {
  return !forEachComponent(
      text, [](const char* p, size_t n) { return !isParent(p, n); });
}

}  // namespace

uint32_t tav_tidy_path(const char* path, TavLCPString* out) {
  const size_t length = strlen(path);
  char* text = static_cast<char*>(malloc(length + 2));
  if (text == nullptr) return TAV_MSG_NO_MEMORY;
  size_t n = 0;
  if (path[0] == '/') text[n++] = '/';
  bool lastIsDot = false;
  forEachComponent(path, [&](const char* p, size_t k) {
    // "." names the directory it stands in.
    lastIsDot = k == 1 && p[0] == '.';
    if (lastIsDot) return true;
    if (n != 0 && text[n - 1] != '/') text[n++] = '/';
    memcpy(text + n, p, k);
    n += k;
    return true;
  });
  // A final "/" stays, and a final "." leaves the path ending in the
  // directory it names.
  const bool directory = lastIsDot || (length != 0 && path[length - 1] == '/');
  if (n == 0 && length != 0) {
    text[n++] = '.';
  } else if (directory && n != 0 && text[n - 1] != '/') {
    text[n++] = '/';
  }
  const bool ok = out->set(text, static_cast<int>(n));
  free(text);
  return ok ? 0u : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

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
    const bool dotdot = isParent(p, n);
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
    forEachComponent(path, [this](const char* p, size_t n) {
      add(p, n);
      return true;
    });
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
