/*
 * Runs single steps of a listing for callers that drive them on their own; each function builds
 * the objects its step needs and drops them on return, so no state passes between calls. One looks
 * up a server's object file and document root, one lists a path through an object file's mappings,
 * and one tries a single mapping and lists what it yields. Results are message codes, with 0 for
 * success.
 */
#include "iplanet_entry_points.h"

#include <kzsvc/tav_messages.h>

#include "iplanet_reader.h"
#include "object_file.h"
#include "tav_listing.h"
#include "tav_web_space.h"
#include "vs_discovery.h"

uint32_t tav_locate_config_details(const char* serverName,
                                   TavLCPString* objectFile,
                                   TavLCPString* documentRoot) {
  TavIplanetReader reader;
  const uint32_t rc = reader.read(serverName);
  if (rc != 0) return rc;
  const TavVsSelection& selection = reader.selection();
  if (!objectFile->set(selection.objectFile()) ||
      !documentRoot->set(selection.documentRoot())) {
    return TAV_MSG_NO_MEMORY;
  }
  return 0;
}

uint32_t tav_process_object_file(const char* serverName, const char* objectFile,
                                 const char* documentRoot,
                                 const char* listingPath, bool listContents) {
  // Read as the server reads it, without the instance's variables and
  // config directory: relative directories are taken from the object
  // file's own directory.
  const TavObjectFile file = {serverName, objectFile};
  TavListingRequest request;
  request.path = listingPath;
  request.contents = listContents;
  request.entries = TavEntryReader::kStat;
  return tav_list_mapped(request,
                         tav_object_file_web_space(documentRoot, &file));
}

uint32_t tav_process_pfx2dir_entry_with(TavAllocator* allocator,
                                        const char* documentRoot,
                                        const char* listingPath,
                                        TavLCPString& prefix,
                                        TavLCPString& directory,
                                        bool listContents, int* handled) {
  *handled = 0;
  // The null object file leaves the web space without a file to read mappings from; the only
  // mapping comes from the arguments, through offer().
  TavPrefixPass pass(tav_object_file_web_space(documentRoot, nullptr),
                     listingPath, TavPrefixPass::stepsFor(listContents),
                     allocator);
  bool stop = false;
  const uint32_t rc = pass.offer({&prefix, &directory, {}}, &stop);
  // A failure and a prefix that does not take the path both leave *handled at 0; only the return
  // code tells them apart.
  if (rc != 0 || !pass.chosen()) return rc;
  *handled = 1;
  // The mapped path belongs to `pass`, so it has to be listed while `pass` is still alive.
  return tav_display(pass.mappedPath().getData(), listContents,
                     TavEntryReader::kStat);
}

uint32_t tav_process_pfx2dir_entry(const char* documentRoot,
                                   const char* listingPath,
                                   TavLCPString& prefix,
                                   TavLCPString& directory, bool listContents,
                                   int* handled) {
  return tav_process_pfx2dir_entry_with(nullptr, documentRoot, listingPath,
                                        prefix, directory, listContents,
                                        handled);
}
