#include "alias_mapping.h"

#include <kzsvc/tav_messages.h>

namespace {

// The table's visiting order is the order Apache's aliases are met in: the
// listing prints them that way, and among equal prefixes the first met
// maps.
uint32_t walkAliases(void* state, const TavMappingVisitor& visitor) {
  TavAliasTable& aliases = *static_cast<TavAliasTable*>(state);
  bool stop = false;
  for (TavAliasTable::Iterator it = aliases.begin(); it != aliases.end();
       it++) {
    const uint32_t rc =
        visitor.visit(visitor.context, {it.key(), it.value(), {}}, &stop);
    if (rc != 0 || stop) return rc;
  }
  return 0;
}

}  // namespace

TavMappingSource tav_alias_mappings(TavAliasTable& aliases) {
  return {walkAliases, &aliases};
}

uint32_t tav_apache_list_aliases(const TavLCPString& documentRoot,
                                 TavAliasTable& aliases,
                                 const char* listingPath) {
  TavPrefixPass pass(tav_url_path(documentRoot.getData(), listingPath,
                                  TavRootSlash::kPartOfRoot),
                     TavPrefixMatch::kLongest, TavPrefixPass::kPrintChildren);
  return walkAliases(&aliases, pass.visitor());
}

uint32_t tav_apache_alias_mapping(const TavLCPString& documentRoot,
                                  TavAliasTable& aliases,
                                  TavLCPString* mappedPath) {
  TavPrefixPass pass(tav_url_path(documentRoot.getData(), mappedPath->getData(),
                                  TavRootSlash::kPartOfRoot),
                     TavPrefixMatch::kLongest, TavPrefixPass::kChoose);
  const uint32_t rc = walkAliases(&aliases, pass.visitor());
  if (rc != 0) return rc;
  if (pass.chosen() && !mappedPath->set(pass.mappedPath()))
    return TAV_MSG_NO_MEMORY;
  return 0;
}
