// What the aliases of the chosen server add to a listing: the aliases that
// appear as sub-directories of the listed URL directory, and the file-system
// path that a URL path under an alias stands for.
//
// Kept on purpose, though a reader might "fix" them:
//   - The longest alias prefix maps a path, whatever order the aliases were
//     written in.
//   - An alias is listed whether or not its directory exists, and a real
//     entry of the directory with the same name is listed as well.
#ifndef PROXY_ADMINSVC_APACHE_ALIAS_MAPPING_H
#define PROXY_ADMINSVC_APACHE_ALIAS_MAPPING_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "tav_byte_buffer.h"
#include "config_discovery.h"
#include "tav_web_space.h"

// The aliases of the table, in its visiting order, as the mappings of a web
// space. The table must outlive every walk.
TavMappingSource tav_alias_mappings(TavAliasTable& aliases);

// Where each alias of a table was written, for a report of the aliases a
// listing uses; a listing itself does without.
class TavAliasOrigins {
 public:
  TavAliasOrigins() = default;
  TavAliasOrigins(const TavAliasOrigins&) = delete;
  TavAliasOrigins& operator=(const TavAliasOrigins&) = delete;

  // Notes the origin of the entry whose directory string is `directory`
  // (the file's name is copied). False for want of memory.
  [[nodiscard]] bool note(const TavLCPString* directory, TavOrigin origin);
  // In the shape of TavApacheSectionSink::alias, `self` a TavAliasOrigins.
  static uint32_t noteAlias(void* self, const TavLCPString* prefix,
                            const TavLCPString* directory, TavOrigin origin);

  // tav_alias_mappings, each mapping with the origin noted for it (none
  // when none was). `aliases` and this object must outlive every walk.
  TavMappingSource mappings(TavAliasTable& aliases);

 private:
  struct Entry {
    const TavLCPString* directory;
    uint32_t file;  // offset in files_, or UINT32_MAX for none
    uint32_t line;
  };
  static uint32_t walk(void* self, const TavMappingVisitor& visitor);
  TavOrigin find(const TavLCPString* directory) const;

  TavAliasTable* table_ = nullptr;
  TavByteBuffer files_;
  TavRecordArray<Entry> entries_;
};

// The two steps of the listing pipeline (tav_web_space.h) the Apache tool
// is known by, each on its own.

// Prints one directory line for every alias whose prefix lies directly under
// the URL path (the listing path after the document root, a final "/"
// ignored), whether or not its directory exists, in the table's order.
// `listingPath` must begin with `documentRoot`. Returns 0, or
// TAV_MSG_NO_MEMORY when a long name cannot be held.
[[nodiscard]] uint32_t tav_apache_list_aliases(const TavLCPString& documentRoot,
                                               TavAliasTable& aliases,
                                               const char* listingPath);

// Replaces, in `mappedPath` (the listing path on entry), the longest alias
// prefix that the URL path begins with on a component boundary by the
// alias's directory; case counts; among equal prefixes the first in the
// table's order wins. Leaves the path alone when no alias applies. Returns
// 0, or TAV_MSG_NO_MEMORY (path unchanged) when the new path cannot be held.
[[nodiscard]] uint32_t tav_apache_alias_mapping(
    const TavLCPString& documentRoot, TavAliasTable& aliases,
    TavLCPString* mappedPath);

#endif  // PROXY_ADMINSVC_APACHE_ALIAS_MAPPING_H
