// The object file as a listing reads it, over any content: the root pass
// and the NameTrans walk with a virtual server's variables (every line
// handed on in file order, no line reached after the document-root line
// that ends the walk, that line's root the one the root pass finds), then
// the listing's own steps for a document root and a listing path taken
// from the input (the listing path must lie in the root, as the program
// checks before), in both modes.
#include <string.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/tav_messages.h>

#include "fuzz_support.h"
#include "object_file.h"
#include "tav_path_check.h"
#include "tav_url_prefix.h"
#include "tav_web_space.h"

namespace {

struct Order {
  long last = 0;
  long endedAt = 0;
  std::string root;
};

uint32_t checkLine(void* context, const TavNameTransMapping& line, bool*) {
  Order* order = static_cast<Order*>(context);
  const long at = static_cast<long>(line.origin.line);
  FUZZ_CHECK(at >= order->last, "lines out of file order");
  order->last = at;
  FUZZ_CHECK(line.fn == TavNameTransFn::kPfx2dir ||
                 line.fn == TavNameTransFn::kDocumentRoot,
             "a line of another function");
  FUZZ_CHECK(line.writtenDirectory != nullptr, "no directory as written");
  FUZZ_CHECK(!line.reachable || line.inDefaultObject,
             "a line of another object reached");
  if (line.inDefaultObject && order->endedAt != 0) {
    FUZZ_CHECK(!line.reachable && line.endedAt == order->endedAt,
               "a line reached after the document-root line");
  }
  if (line.endsWalk) {
    FUZZ_CHECK(order->endedAt == 0, "the walk ended twice");
    FUZZ_CHECK(line.fn == TavNameTransFn::kDocumentRoot && !line.conditional,
               "ended by a line that is no unconditional document root");
    order->endedAt = at;
    order->root = line.directory->getData();
  }
  return 0;
}

}  // namespace

FUZZ_QUIET_LOG_AT_START()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  FuzzedDataProvider input(data, size);
  const std::string root = input.ConsumeRandomLengthString(64);
  const std::string rest = input.ConsumeRandomLengthString(64);
  const bool contents = input.ConsumeBool();
  const bool version7 = input.ConsumeBool();
  const std::string content = input.ConsumeRemainingBytesAsString();
  file.write(content);
  const std::string listing = root + rest;

  TavVariableScope server;
  FUZZ_CHECK(server.define("docroot", "/srv/$id") == 0, "memory");
  FUZZ_CHECK(server.define("loop", "$loop") == 0, "memory");
  TavVariableScope variables(&server);
  FUZZ_CHECK(variables.define("id", "shop") == 0, "memory");
  TavObjectFile objectFile = {"shop", file.path()};
  objectFile.configDir = "/inst/config";
  objectFile.variables = &variables;
  objectFile.syntax =
      version7 ? TavVarSyntax::kIplanet7 : TavVarSyntax::kIplanet6;

  TavLCPString found;
  long line = 0;
  uint32_t rc = tav_object_file_root(objectFile, kTavEveryLine, &found, &line);
  FUZZ_CHECK(rc == 0 || rc == TAV_MSG_NO_MEMORY,
             "root: unexpected code " + std::to_string(rc));
  if (rc != 0) return 0;
  Order order;
  rc = tav_walk_object_file(objectFile, {checkLine, &order}, kTavQuiet);
  FUZZ_CHECK(rc == 0 || rc == TAV_MSG_NO_MEMORY,
             "walk: unexpected code " + std::to_string(rc));
  if (rc != 0) return 0;
  FUZZ_CHECK(order.endedAt == line, "the root pass found another line");
  FUZZ_CHECK(order.root == found.getData(), "the root pass found another root");

  const TavLCPString documentRoot(root.c_str());
  if (tav_judge_listing_path(listing.c_str(), documentRoot.getData()) !=
      TavPathVerdict::kInside) {
    return 0;
  }
  const char* url =
      tav_url_path(root.c_str(), listing.c_str(), TavRootSlash::kStartsUrlPath);
  FUZZ_CHECK(url >= listing.c_str() && url <= listing.c_str() + listing.size(),
             "URL path outside the listing path");
  // The listing's own steps once the path is admitted.
  TavListingRequest request;
  request.path = listing.c_str();
  request.contents = contents;
  request.entries = TavEntryReader::kStat;
  rc = tav_list_mapped(request,
                       tav_object_file_web_space(root.c_str(), &objectFile));
  FUZZ_CHECK(rc == 0 || rc == TAV_MSG_NO_MEMORY,
             "unexpected code " + std::to_string(rc));
  return 0;
}
