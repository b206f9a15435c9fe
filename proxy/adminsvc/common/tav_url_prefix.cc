#include "tav_url_prefix.h"

#include <string.h>

#include "tav_local_text.h"

const char* tav_url_path(const char* documentRoot, const char* listingPath,
                         TavRootSlash rule) {
  size_t skip = strlen(documentRoot);
  if ((rule == TavRootSlash::kStartsUrlPath || skip == 1) && skip > 0 &&
      documentRoot[skip - 1] == '/') {
    --skip;
  }
  const size_t available = strlen(listingPath);
  return listingPath + (skip < available ? skip : available);
}

bool tav_prefix_takes(const char* path, const char* prefix, size_t length,
                      TavPrefixSlash rule) {
  if (length == 0 || strncmp(path, prefix, length) != 0) return false;
  const char next = path[length];
  return next == 0 || next == '/' ||
         (rule == TavPrefixSlash::kOpensBelow && prefix[length - 1] == '/');
}

const char* tav_prefix_child_name(const char* urlPath, size_t urlLength,
                                  const char* prefix, size_t length,
                                  size_t* nameLength) {
  size_t prefixEnd = length;
  if (prefixEnd > 0 && prefix[prefixEnd - 1] == '/') --prefixEnd;
  size_t urlEnd = urlLength;
  if (urlEnd > 0 && urlPath[urlEnd - 1] == '/') --urlEnd;

  if (prefixEnd <= urlEnd || prefix[urlEnd] != '/' ||
      memcmp(prefix, urlPath, urlEnd) != 0) {
    return nullptr;
  }
  // That "/" must be the prefix's last but for the final one left aside:
  // the next "/" after it, if any, is that final one. The search starts
  // right after it, on a character boundary.
  const char* name = prefix + urlEnd + 1;
  const char* next = tav_find_text(name, "/");
  if (next != nullptr && next != prefix + prefixEnd) return nullptr;
  *nameLength = prefixEnd - urlEnd - 1;
  return *nameLength != 0 ? name : nullptr;
}
