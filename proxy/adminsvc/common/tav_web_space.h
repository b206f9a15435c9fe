// One way from a configuration to the printed lines, whatever the server.
//
// A configuration reader turns the configuration into a TavWebSpace for
// the requested server: its document root, its URL-prefix mappings (Apache
// aliases, iPlanet pfx2dir prefixes) as a TavMappingSource, and the rules
// by which the server applies them. tav_list_web_space does the rest, the
// same for every reader:
//   1. the listing path must lie inside the document root
//      (tav_judge_listing_path), both taken as a web server takes a URL
//      path (tav_tidy_path: "//" as "/", "." components dropped), or
//      nothing is read or printed and the refusal is logged with the path
//      and the root as given;
//   2. the mappings are walked in the server's order: in contents mode each
//      one whose prefix names a directory directly below the listed URL
//      directory prints that directory's line as it is met; among those
//      that take the URL path the match rule chooses one, which gives the
//      directory to list (under kFirst the walk ends there, so a lazily read
//      file is read no further);
//   3. the mapped path, or else the listing path itself, is listed
//      (tav_display); when it does not exist (or is not a directory to
//      list), that is logged with both paths;
//   4. standard output is flushed and checked (tav_finish_output).
// The first failure ends the run with its code; lines already printed stay.
#ifndef PROXY_ADMINSVC_COMMON_TAV_WEB_SPACE_H
#define PROXY_ADMINSVC_COMMON_TAV_WEB_SPACE_H

#include <stdint.h>

#include <kztav/tav_alloc.h>
#include <quorvel/tav_string.h>

#include "tav_listing.h"
#include "tav_text.h"
#include "tav_url_prefix.h"

// One mapping as a reader hands it on; valid during the visit only.
struct TavPrefixMapping {
  const TavLCPString* prefix;     // the URL prefix, NUL-terminated
  const TavLCPString* directory;  // the directory it stands for
  TavOrigin origin;
};

// Receives the mappings of a walk, one at a time. `visit` returns 0 to go
// on, or a code that ends the walk with that code; it sets *stop to end the
// walk without a failure.
struct TavMappingVisitor {
  uint32_t (*visit)(void* context, const TavPrefixMapping& mapping, bool* stop);
  void* context;
};

// The mappings of one server, in the order the server consults them.
// `walk(state, visitor)` hands each to the visitor until the visitor stops
// it or the mappings end, and returns 0 or a code: the visitor's, or its
// own for a source it cannot read (reported on the run's channel before it
// returns). A source may be walked more than once.
struct TavMappingSource {
  uint32_t (*walk)(void* state, const TavMappingVisitor& visitor);
  void* state;
};

// What a configuration reader produces for the requested server. The
// pointers stay the reader's.
struct TavWebSpace {
  const char* documentRoot;  // as the configuration writes it
  TavRootSlash rootSlash;    // where the URL path starts
  TavPrefixMatch match;      // which mapping takes a path
  TavMappingSource mappings;
  // What a prefix that ends with "/" takes.
  TavPrefixSlash prefixSlash = TavPrefixSlash::kOpensBelow;
};

// What a run is asked to list, and how it reads entries.
struct TavListingRequest {
  const char* path = nullptr;  // the listing path
  const char* shown = nullptr;  // the path as given, for records (null: path)
  bool contents = true;        // false: describe the entry itself ("-d")
  TavEntryReader entries = TavEntryReader::kStat;
};

// Steps 1 to 4. Returns the run's result: 0 or the first failure's code.
[[nodiscard]] uint32_t tav_list_web_space(const TavListingRequest& request,
                                          const TavWebSpace& space);

// Step 4 on its own: flushes standard output and checks that every write
// reached it. Returns `result` when it did; otherwise logs the failure and
// returns TAV_MSG_OUTPUT_FAILED (unless `result` already is a failure).
[[nodiscard]] uint32_t tav_finish_output(uint32_t result);

// Steps 2 and 3 for a listing path already admitted, without the flush.
[[nodiscard]] uint32_t tav_list_mapped(const TavListingRequest& request,
                                       const TavWebSpace& space);

// Step 2 on its own, fed one mapping at a time: prints the directory lines
// (kPrintChildren) and keeps the choice with its mapped path (kChoose).
class TavPrefixPass {
 public:
  enum Steps : unsigned { kPrintChildren = 1, kChoose = 2 };
  // What a listing takes: the lines only in contents mode, the choice
  // always.
  static unsigned stepsFor(bool contents) {
    return contents ? kPrintChildren | kChoose : kChoose;
  }

  // `urlPath` must outlive the pass. The mapped path's heap block, if it
  // needs one, comes from `allocator` (null: the C library heap).
  TavPrefixPass(const char* urlPath, TavPrefixMatch match, unsigned steps,
                TavAllocator* allocator = nullptr,
                TavPrefixSlash slash = TavPrefixSlash::kOpensBelow);
  // The pass of a listing of `listingPath` in `space`: its URL path by the
  // space's document root, and the space's rules.
  TavPrefixPass(const TavWebSpace& space, const char* listingPath,
                unsigned steps, TavAllocator* allocator = nullptr);
  TavPrefixPass(const TavPrefixPass&) = delete;
  TavPrefixPass& operator=(const TavPrefixPass&) = delete;

  // 0, or TAV_MSG_NO_MEMORY when a name or the mapped path cannot be held.
  // Sets *stop once the choice is settled.
  [[nodiscard]] uint32_t offer(const TavPrefixMapping& mapping, bool* stop);
  // This pass as the visitor of a walk.
  TavMappingVisitor visitor();
  // Walks the mappings of `space` through this pass: the walk's result.
  [[nodiscard]] uint32_t walk(const TavWebSpace& space);

  bool chosen() const { return choice_.made(); }
  // The chosen directory followed by the rest of the URL path after its
  // prefix, as it is: no separator added or removed.
  const TavLCPString& mappedPath() const { return mappedPath_; }

 private:
  const char* urlPath_;
  size_t urlLength_;
  unsigned steps_;
  TavPrefixSlash slash_;
  TavPrefixChoice choice_;
  TavLCPString mappedPath_;
};

#endif  // PROXY_ADMINSVC_COMMON_TAV_WEB_SPACE_H
