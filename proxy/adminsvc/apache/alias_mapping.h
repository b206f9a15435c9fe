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

#include <quorvel/tav_hash_table.h>
#include <quorvel/tav_string.h>

#include "tav_byte_buffer.h"
#include "tav_text.h"
#include "tav_web_space.h"

// URL prefix -> directory, both without one final "/". Equal prefixes are
// filed twice; the table owns its strings.
typedef TavHashTable<TavLCPString, TavLCPString> TavAliasTable;

// Buckets of an alias table. A prime, so that hashes spread; the order in
// which aliases are listed and matched follows from it.
constexpr unsigned kTavAliasBuckets = 31;

// The aliases of the table, in its visiting order, as the mappings of a web
// space. The table must outlive every walk.
TavMappingSource tav_alias_mappings(TavAliasTable& aliases);

// The web space of an Apache server whose document root is `documentRoot`
// and whose aliases are `aliases`: the longest prefix maps, and a document
// root's final "/" belongs to the root. Both must outlive every walk.
TavWebSpace tav_apache_web_space(const char* documentRoot,
                                 TavAliasTable& aliases);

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

#endif  // PROXY_ADMINSVC_APACHE_ALIAS_MAPPING_H
