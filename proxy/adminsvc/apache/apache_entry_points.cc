/*
 * Thin wrappers that run one step of a listing on its own and pass its result code back. The main
 * server arrives through a callback, which copies what it finds into strings the caller owns. The
 * two alias functions both build a web space from the document root and the alias table, then walk
 * it with one prefix pass, either printing or choosing. A chosen path is copied out after the walk
 * has succeeded.
 */
#include "apache_entry_points.h"

#include <kzsvc/tav_messages.h>

#include "config_discovery.h"
#include "tav_web_space.h"

namespace {

struct MainServerDetails {
  TavLCPString* documentRoot;
  TavLCPString* serverName;
  TavLCPString* port;
};

// The && chain stops at the first string that cannot be set, so later outputs then keep their old
// values. An empty name or port counts as held and leaves its output alone.
uint32_t takeMainServer(void* context, const TavApacheMainServer& main) {
  MainServerDetails* out = static_cast<MainServerDetails*>(context);
  // What the files set: a built-in root is the choice's, not theirs.
  const bool held =
      (main.documentRootBuiltIn ||
       out->documentRoot->set(main.documentRoot, -1)) &&
      (main.name[0] == 0 || out->serverName->set(main.name, -1)) &&
      (main.port[0] == 0 || out->port->set(main.port, -1));
  return held ? 0u : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

}  // namespace

uint32_t gatherServerDetails(const TavApacheConfig& config,
                             TavLCPString& documentRoot,
                             TavLCPString& serverName, TavLCPString& port) {
  MainServerDetails details = {&documentRoot, &serverName, &port};
  return tav_apache_read_main_server(config, takeMainServer, &details);
}

uint32_t tav_apache_list_aliases(const TavLCPString& documentRoot,
                                 TavAliasTable& aliases,
                                 const char* listingPath) {
  const TavWebSpace space =
      tav_apache_web_space(documentRoot.getData(), aliases);
  TavPrefixPass pass(space, listingPath, TavPrefixPass::kPrintChildren);
  return pass.walk(space);
}

uint32_t tav_apache_alias_mapping(const TavLCPString& documentRoot,
                                  TavAliasTable& aliases,
                                  TavLCPString* mappedPath) {
  const TavWebSpace space =
      tav_apache_web_space(documentRoot.getData(), aliases);
  // The pass starts from the path that is also the output, so mappedPath must not be written
  // before the walk is over.
  TavPrefixPass pass(space, mappedPath->getData(), TavPrefixPass::kChoose);
  const uint32_t rc = pass.walk(space);
  if (rc != 0) return rc;
  if (pass.chosen() && !mappedPath->set(pass.mappedPath()))
    return TAV_MSG_NO_MEMORY;
  return 0;
}
