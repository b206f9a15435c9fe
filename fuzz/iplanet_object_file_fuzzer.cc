// The object-file scan over any content: every pfx2dir rule, for a
// document root and a listing path taken from the input (the listing path
// must lie in the root, as the program checks before), in both modes.
#include <string.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/tav_messages.h>

#include "fuzz_support.h"
#include "object_file.h"
#include "tav_url_prefix.h"
#include "tav_path_check.h"
#include "tav_web_space.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  FuzzedDataProvider input(data, size);
  const std::string root = input.ConsumeRandomLengthString(64);
  const std::string rest = input.ConsumeRandomLengthString(64);
  const bool contents = input.ConsumeBool();
  const std::string content = input.ConsumeRemainingBytesAsString();
  file.write(content);
  const std::string listing = root + rest;

  // One line at a time, as the scan reads them.
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    line.resize(strlen(line.c_str()));
    TavLCPString from, dir;
    FUZZ_CHECK(tav_read_pfx2dir_line(line.c_str(), &from, &dir) == 0, "memory");
    if (from.getLen() != 0)
      FUZZ_CHECK(line.find(from.getData()) != std::string::npos, "from");
    if (dir.getLen() != 0)
      FUZZ_CHECK(line.find(dir.getData()) != std::string::npos, "dir");
    start = end + 1;
  }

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
  TavObjectFile objectFile = {"shop", file.path()};
  TavListingRequest request;
  request.path = listing.c_str();
  request.contents = contents;
  request.entries = TavEntryReader::kStat;
  const uint32_t rc = tav_list_mapped(
      request, tav_object_file_web_space(root.c_str(), &objectFile));
  FUZZ_CHECK(rc == 0 || rc == TAV_MSG_NO_MEMORY,
             "unexpected code " + std::to_string(rc));
  return 0;
}
