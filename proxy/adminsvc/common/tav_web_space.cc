#include "tav_web_space.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <kzsvc/tav_messages.h>

#include "tav_path_check.h"
#include "tav_report.h"

namespace {

uint32_t visitPass(void* context, const TavPrefixMapping& mapping, bool* stop) {
  return static_cast<TavPrefixPass*>(context)->offer(mapping, stop);
}

// Why `path` could not be listed (`missing`, an errno value), for a
// person: a file whose contents were asked for is most often one that -d
// would have described.
const char* missingReason(const char* path, bool contents, int missing) {
  struct stat st;
  if (missing == ENOTDIR && contents && stat(path, &st) == 0 &&
      !S_ISDIR(st.st_mode)) {
    return "Not a directory; use -d to describe a file";
  }
  return strerror(missing);
}

}  // namespace

TavPrefixPass::TavPrefixPass(const char* urlPath, TavPrefixMatch match,
                             unsigned steps, TavAllocator* allocator,
                             TavPrefixSlash slash)
    : urlPath_(urlPath),
      urlLength_(strlen(urlPath)),
      steps_(steps),
      slash_(slash),
      choice_(match),
      mappedPath_(allocator) {}

TavPrefixPass::TavPrefixPass(const TavWebSpace& space, const char* listingPath,
                             unsigned steps, TavAllocator* allocator)
    : TavPrefixPass(
          tav_url_path(space.documentRoot, listingPath, space.rootSlash),
          space.match, steps, allocator, space.prefixSlash) {}

uint32_t TavPrefixPass::offer(const TavPrefixMapping& mapping, bool* stop) {
  const char* prefix = mapping.prefix->getData();
  const size_t length = static_cast<size_t>(mapping.prefix->getLen());
  if ((steps_ & kPrintChildren) != 0) {
    size_t nameLength = 0;
    const char* name = tav_prefix_child_name(urlPath_, urlLength_, prefix,
                                             length, &nameLength);
    if (name != nullptr) {
      TavLCPString child;
      if (!child.set(name, static_cast<int>(nameLength)))
        return TAV_MSG_NO_MEMORY;
      tav_print_virtual_directory(child.getData());
    }
  }
  if ((steps_ & kChoose) != 0 &&
      tav_prefix_takes(urlPath_, prefix, length, slash_) &&
      choice_.offer(length)) {
    // The rest of the URL path goes on the directory as it is: "/cgi-bin"
    // -> "/opt/cgi" and "/cgi-bin/" -> "/opt/cgi/" both map "/cgi-bin/x"
    // to "/opt/cgi/x".
    mappedPath_.reset();
    if (!mappedPath_.append(*mapping.directory) ||
        !mappedPath_.append(urlPath_ + length)) {
      return TAV_MSG_NO_MEMORY;
    }
    *stop = choice_.settled();
  }
  return 0;
}

TavMappingVisitor TavPrefixPass::visitor() { return {visitPass, this}; }

uint32_t TavPrefixPass::walk(const TavWebSpace& space) {
  return space.mappings.walk(space.mappings.state, visitor());
}

uint32_t tav_list_mapped(const TavListingRequest& request,
                         const TavWebSpace& space) {
  TavPrefixPass pass(space, request.path,
                     TavPrefixPass::stepsFor(request.contents));
  const uint32_t rc = pass.walk(space);
  if (rc != 0) return rc;
  const char* path = pass.chosen() ? pass.mappedPath().getData() : request.path;
  int missing = 0;
  const uint32_t listed =
      tav_display(path, request.contents, request.entries, &missing);
  // Quiet where it happened, as a vanished entry is; here it is why the
  // run fails.
  if (missing != 0) {
    TAV_LOG(TavMessageGroup::kListing, TAV_MSG_PATH_MISSING, path,
            missingReason(path, request.contents, missing),
            request.shown != nullptr ? request.shown : request.path);
  }
  return listed;
}

uint32_t tav_list_web_space(const TavListingRequest& request,
                            const TavWebSpace& space) {
  // Before any mapping is read: a refused path costs no configuration
  // reading and prints nothing.
  TavLCPString path;
  TavLCPString root;
  if (tav_tidy_path(request.path, &path) != 0 ||
      tav_tidy_path(space.documentRoot, &root) != 0) {
    return TAV_MSG_NO_MEMORY;
  }
  switch (tav_judge_listing_path(path.getData(), root.getData())) {
    case TavPathVerdict::kInside: break;
    case TavPathVerdict::kOutside:
      TAV_LOG(TavMessageGroup::kListing, TAV_MSG_PATH_OUTSIDE, request.path,
              space.documentRoot);
      return TAV_MSG_NOT_FOUND;
    case TavPathVerdict::kParent:
      TAV_LOG(TavMessageGroup::kListing, TAV_MSG_PATH_CLIMBS, request.path,
              space.documentRoot);
      return TAV_MSG_NOT_FOUND;
  }
  TavListingRequest tidy = request;
  tidy.path = path.getData();
  tidy.shown = request.path;
  TavWebSpace tidySpace = space;
  tidySpace.documentRoot = root.getData();
  // Lines already printed stay when the listing then fails, and they too
  // must reach the reader.
  return tav_finish_output(tav_list_mapped(tidy, tidySpace));
}

uint32_t tav_finish_output(uint32_t result) {
  // A listing that did not reach its reader is not a success, even when
  // every entry was read: the console would show a truncated directory.
  if (fflush(stdout) == 0 && !ferror(stdout)) return result;
  const int error = errno;
  TAV_LOG(TavMessageGroup::kListing, TAV_MSG_OUTPUT_FAILED, "standard output",
          strerror(error));
  return result != 0 ? result : TAV_MSG_OUTPUT_FAILED;
}
