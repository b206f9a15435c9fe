// The version 7 server.xml reader (libexpat) over any content, for a
// requested name taken from the input, with a visitor that wants every
// virtual server: whatever the file holds, a document root and an object
// file taken are absolute and clean, and a file is either read, unknown,
// malformed (reported) or declined.
#include <stdio.h>
#include <string.h>

#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include <kzsvc/tav_messages.h>

#include "server_xml_v7.h"

namespace {

// Absolute, without ".", ".." or doubled "/" components, and without a
// final "/" unless it is the root.
bool isClean(const char* path) {
  const std::string p = path;
  if (p.empty() || p[0] != '/') return false;
  if (p == "/") return true;
  if (p.back() == '/') return false;
  const std::string walled = p + "/";
  return walled.find("//") == std::string::npos &&
         walled.find("/./") == std::string::npos &&
         walled.find("/../") == std::string::npos;
}

bool considerAll(void*, const TavVirtualServer& server) {
  FUZZ_CHECK(server.name != nullptr, "a server without a name");
  return true;
}

uint32_t takeAll(void*, const TavVirtualServer& server, bool*) {
  FUZZ_CHECK(isClean(server.documentRoot),
             std::string("document root ") + server.documentRoot);
  FUZZ_CHECK(server.objectFile[0] == '/',
             std::string("object file ") + server.objectFile);
  return 0;
}

}  // namespace

FUZZ_QUIET_LOG_AT_START()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string wanted = input.ConsumeRandomLengthString(32).c_str();
  const std::string content = input.ConsumeRemainingBytesAsString();
  FILE* stream = content.empty() ? fopen("/dev/null", "r")
                                 : fmemopen(const_cast<char*>(content.data()),
                                            content.size(), "r");
  FUZZ_CHECK(stream != nullptr, "no stream");
  const TavServerXml file = {"/srv/https-a/config/server.xml",
                             "/srv/https-a/config", stream};
  const TavVsVisitor visitor = {wanted.c_str(), considerAll, takeAll, nullptr};
  TavServerXmlVerdict verdict = TavServerXmlVerdict::kRead;
  const uint32_t rc = tav_v7_read(file, visitor, &verdict);
  FUZZ_CHECK(rc == 0 || rc == TAV_MSG_NO_MEMORY, "unexpected code");
  fclose(stream);
  return 0;
}
