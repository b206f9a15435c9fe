#include "tav_path_check.h"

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

uint32_t tav_check_listing_path(const char* listingPath,
                                const char* documentRoot) {
  if (listingPath == nullptr || documentRoot == nullptr)
    return TAV_MSG_NOT_FOUND;
  // On a component boundary, so /srv/www does not admit /srv/www-private.
  // An empty root admits nothing.
  const size_t rootLen = strlen(documentRoot);
  if (!tav_prefix_takes(listingPath, documentRoot, rootLen))
    return TAV_MSG_NOT_FOUND;
  // The document root itself is the administrator's and is taken as
  // written; what the caller adds must not climb out of it.
  if (hasParentComponent(listingPath + rootLen)) return TAV_MSG_NOT_FOUND;
  return 0;
}
