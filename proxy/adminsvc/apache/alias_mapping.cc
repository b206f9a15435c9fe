#include "alias_mapping.h"

#include <stdint.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

namespace {

// The table's visiting order is the order Apache's aliases are met in: the
// listing prints them that way, and among equal prefixes the first met
// maps. `origin` gives each its origin (null: none known).
template <class Origin>
uint32_t visitAliases(TavAliasTable& aliases, const TavMappingVisitor& visitor,
                      Origin origin) {
  bool stop = false;
  for (TavAliasTable::Iterator it = aliases.begin(); it != aliases.end();
       it++) {
    const uint32_t rc = visitor.visit(
        visitor.context, {it.key(), it.value(), origin(it.value())}, &stop);
    if (rc != 0 || stop) return rc;
  }
  return 0;
}

uint32_t walkAliases(void* state, const TavMappingVisitor& visitor) {
  return visitAliases(*static_cast<TavAliasTable*>(state), visitor,
                      [](const TavLCPString*) { return TavOrigin(); });
}

}  // namespace

TavMappingSource tav_alias_mappings(TavAliasTable& aliases) {
  return {walkAliases, &aliases};
}

TavWebSpace tav_apache_web_space(const char* documentRoot,
                                 TavAliasTable& aliases) {
  return {documentRoot, TavRootSlash::kPartOfRoot, TavPrefixMatch::kLongest,
          tav_alias_mappings(aliases)};
}

bool TavAliasOrigins::note(const TavLCPString* directory, TavOrigin origin) {
  // Aliases come from few files, mostly one after another: a file's name is
  // kept once for a run of its aliases.
  uint32_t file = UINT32_MAX;
  if (origin.file != nullptr) {
    const size_t count = entries_.size();
    const Entry* last = count != 0 ? &entries_[count - 1] : nullptr;
    if (last != nullptr && last->file != UINT32_MAX &&
        strcmp(files_.data() + last->file, origin.file) == 0) {
      file = last->file;
    } else {
      file = static_cast<uint32_t>(files_.size());
      if (!files_.appendText(origin.file, strlen(origin.file))) return false;
    }
  }
  return entries_.push({directory, file, origin.line});
}

uint32_t TavAliasOrigins::noteAlias(void* self, const TavLCPString*,
                                    const TavLCPString* directory,
                                    TavOrigin origin) {
  return static_cast<TavAliasOrigins*>(self)->note(directory, origin)
             ? 0u
             : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

TavOrigin TavAliasOrigins::find(const TavLCPString* directory) const {
  // A report's work, once per alias shown: a plain search will do.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.directory != directory) continue;
    if (e.file == UINT32_MAX) return {};
    return {files_.data() + e.file, e.line};
  }
  return {};
}

uint32_t TavAliasOrigins::walk(void* self, const TavMappingVisitor& visitor) {
  const TavAliasOrigins* origins = static_cast<TavAliasOrigins*>(self);
  return visitAliases(*origins->table_, visitor,
                      [origins](const TavLCPString* directory) {
                        return origins->find(directory);
                      });
}

TavMappingSource TavAliasOrigins::mappings(TavAliasTable& aliases) {
  table_ = &aliases;
  return {walk, this};
}
