// The 6.x server.xml line rules over any content, for a virtual-server id
// taken from the input: line by line (tav_vs_scan_file), then as the walk
// reads a file (tav_v6_read with a visitor that wants every server); then
// a second file, so that nothing of one may reach the next.
#include <stdio.h>
#include <string.h>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "server_xml_v6.h"

namespace {

bool considerAll(void*, const TavVirtualServer& server) {
  FUZZ_CHECK(server.name != nullptr, "a server without a name");
  return true;
}

uint32_t takeAll(void*, const TavVirtualServer& server, bool*) {
  FUZZ_CHECK(server.documentRoot != nullptr && server.objectFile != nullptr,
             "a server taken without its record");
  return 0;
}

}  // namespace

FUZZ_QUIET_LOG_AT_START()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Names are C strings.
  const std::string wanted = input.ConsumeRandomLengthString(32).c_str();
  const std::string first = input.ConsumeRandomLengthString(size);
  const std::string second = input.ConsumeRemainingBytesAsString();
  TavVsScan vs(wanted.c_str());
  for (const std::string* content : {&first, &second}) {
    FILE* stream = streamOf(*content);
    FUZZ_CHECK(stream != nullptr, "no stream");
    FUZZ_CHECK(tav_vs_scan_file(&vs, stream) == 0, "only memory can fail");
    fclose(stream);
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

  FILE* stream = streamOf(first);
  const TavServerXml file = {"/srv/https-a/config/server.xml",
                             "/srv/https-a/config", stream};
  const TavVsVisitor visitor = {wanted.c_str(), considerAll, takeAll, nullptr};
  TavServerXmlVerdict verdict = TavServerXmlVerdict::kDeclined;
  FUZZ_CHECK(tav_v6_read(file, visitor, &verdict) == 0, "only memory can fail");
  FUZZ_CHECK(verdict != TavServerXmlVerdict::kDeclined,
             "the last layout declined a file");
  fclose(stream);
  return 0;
}
