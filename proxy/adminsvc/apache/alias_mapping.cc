#include "alias_mapping.h"

#include <string.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_strsupport.h>

#include "tav_listing.h"

uint32_t tav_apache_list_aliases(const TavLCPString& documentRoot,
                                 TavAliasTable& aliases,
                                 const char* listingPath) {
  const char* url = listingPath + documentRoot.getLen();
  size_t urlLen = strlen(url);
  if (urlLen != 0 && url[urlLen - 1] == '/') --urlLen;

  TavLCPString key;
  for (TavAliasTable::Iterator it = aliases.begin(); it != aliases.end();
       it++) {
    // Work on a copy: the name is cut out of it in place.
    if (!key.set(*it.key())) return TAV_MSG_NO_MEMORY;
    if (key.getLen() != 0 && key.getData()[key.getLen() - 1] == '/')
      key[key.getLen() - 1] = 0;
    char* slash = lox_strrchr(tavsvc_get_local_code_page(), key.getData(), '/');
    if (slash == nullptr) continue;
    const size_t parentLen = static_cast<size_t>(slash - key.getData());
    if (parentLen != urlLen || memcmp(key.getData(), url, urlLen) != 0)
      continue;
    tav_print_virtual_directory(slash + 1);
  }
  return 0;
}

uint32_t tav_apache_alias_mapping(const TavLCPString& documentRoot,
                                  TavAliasTable& aliases,
                                  TavLCPString* mappedPath) {
  const char* url = mappedPath->getData() + documentRoot.getLen();
  const size_t urlLen = strlen(url);

  size_t bestLen = 0;
  const TavLCPString* bestDir = nullptr;
  for (TavAliasTable::Iterator it = aliases.begin(); it != aliases.end();
       it++) {
    const TavLCPString* key = it.key();
    const size_t n = static_cast<size_t>(key->getLen());
    if (n <= bestLen) continue;  // an equal length never replaces a match
    if (strncmp(url, key->getData(), n) != 0) continue;
    // Only on a component boundary: /icons must not take /iconsextra.
    const bool boundary =
        urlLen <= n || key->getData()[n - 1] == '/' || url[n] == '/';
    if (!boundary) continue;
    bestLen = n;
    bestDir = it.value();
  }
  if (bestDir == nullptr) return 0;

  TavLCPString mapped;
  if (!mapped.append(*bestDir) || !mapped.append(url + bestLen))
    return TAV_MSG_NO_MEMORY;
  if (!mappedPath->set(mapped)) return TAV_MSG_NO_MEMORY;
  return 0;
}
