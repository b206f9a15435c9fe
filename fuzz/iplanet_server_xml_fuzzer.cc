// The 6.x server.xml line rules over any content, through the same line
// reader as the walk, for a virtual-server id taken from the input; then
// a second file, so that nothing of one may reach the next.
#include <stdio.h>
#include <string.h>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "vs_discovery.h"

namespace {

uint32_t scan(TavVsScan* vs, const std::string& content) {
  FILE* stream =
      fmemopen(const_cast<char*>(content.data()), content.size(), "r");
  if (stream == nullptr) return 0;  // fmemopen refuses an empty buffer
  uint32_t rc;
  {
    TavLineReader reader(stream, "server.xml");
    rc = tav_vs_scan_file(vs, &reader);
  }
  fclose(stream);
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string wanted = input.ConsumeRandomLengthString(32).c_str();
  const std::string first = input.ConsumeRandomLengthString(size);
  const std::string second = input.ConsumeRemainingBytesAsString();
  TavVsScan vs(wanted.c_str());
  for (const std::string* content : {&first, &second}) {
    FUZZ_CHECK(scan(&vs, *content) == 0, "only memory can fail");
    if (vs.matched) {
      const std::string id = "\"" + wanted + "\"";
      FUZZ_CHECK(content->find(id) != std::string::npos,
                 "matched a server the file does not name");
    }
    if (tav_vs_qualifies(vs)) {
      FUZZ_CHECK(
          content->find(vs.objectFileName.getData()) != std::string::npos,
          "an object file the file does not name");
    }
    if (vs.vsDocumentRoot.getLen() != 0) {
      FUZZ_CHECK(
          content->find(vs.vsDocumentRoot.getData()) != std::string::npos,
          "a document root the file does not name");
    }
  }
  return 0;
}
