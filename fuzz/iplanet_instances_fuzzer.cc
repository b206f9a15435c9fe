// tav_iplanet_ls from its install directory to the server chosen: the walk
// over every instance (each server.xml to the reader of its layout), the
// choice of the requested virtual server, its object file and document
// root; or the reports of --servers (every server, or the one a name
// selects), checked line by line.
//
// The install directory is a scratch tree of one to three instances
// (https-NAME/config/server.xml in any layout, and object files beside
// it), and the programs' own install tree a scratch one whose quorvel.conf
// names it. Nothing else may be read: a server.xml whose servers name an
// object file outside the tree (as a walk that takes every server sees
// them) ends the input before anything opens one.
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/tav_messages.h>

#include "fuzz_support.h"
#include "iplanet_reader.h"
#include "vs_discovery.h"

namespace {

TempDirectory& scratch() {
  static TempDirectory dir;
  return dir;
}

std::string installDir() { return scratch().path("servers"); }

// A name of the file system made of the input: letters, digits and "-"
// only, never empty.
std::string fileName(const std::string& text, const std::string& fallback) {
  std::string name;
  for (char c : text) {
    if (isalnum(static_cast<unsigned char>(c)) || c == '-') name += c;
  }
  return name.empty() ? fallback : name;
}

// Inside the install directory, with no "." or ".." component that could
// lead out of it.
bool confined(const std::string& path) {
  const std::string top = installDir() + "/";
  if (path.compare(0, top.size(), top) != 0) return false;
  const std::string walled = path + "/";
  return walled.find("/../") == std::string::npos &&
         walled.find("/./") == std::string::npos;
}

// What a walk that takes every server finds.
struct Every {
  std::set<std::string> names;
  std::set<std::string> objectFiles;
  bool leadsOut = false;
};

bool considerAll(void*, const TavVirtualServer& server) {
  FUZZ_CHECK(server.name != nullptr, "a server without a name");
  return true;
}

uint32_t takeAll(void* context, const TavVirtualServer& server, bool*) {
  Every* every = static_cast<Every*>(context);
  every->names.insert(server.name);
  if (server.objectFile[0] != 0) {
    every->objectFiles.insert(server.objectFile);
    if (!confined(server.objectFile)) every->leadsOut = true;
  }
  return 0;
}

void reading(void*, const TavInstance&) {}
uint32_t read(void*, const TavInstance&, bool*) { return 0; }

// What a listing's reading chose, to be compared with a second reading.
struct Choice {
  uint32_t rc = 0;
  std::string name;
  std::string objectFile;
  std::string documentRoot;

  bool operator==(const Choice& other) const {
    return rc == other.rc && name == other.name &&
           objectFile == other.objectFile && documentRoot == other.documentRoot;
  }
};

Choice choose(const char* requested) {
  TavIplanetReader reader;
  Choice choice;
  choice.rc = reader.read(requested);
  FUZZ_CHECK(choice.rc == 0 || choice.rc == TAV_MSG_NOT_FOUND ||
                 choice.rc == TAV_MSG_NO_MEMORY,
             "unexpected code " + std::to_string(choice.rc));
  if (choice.rc == 0) {
    choice.name = reader.selection().name();
    choice.objectFile = reader.selection().objectFile().getData();
    choice.documentRoot = reader.selection().documentRoot().getData();
  }
  return choice;
}

// The components of `path`, empty ones left out.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The document root is made of what the files write: each of its
// components is written in one of them, names an instance or a directory
// above the instances, or comes from the default ("../docs" from config).
void checkRoot(const std::string& root, const std::string& texts,
               std::set<std::string> known) {
  // Character references and variables may spell a name the text does
  // not hold as written.
  if (texts.find_first_of("&$") != std::string::npos) return;
  for (const std::string& part : components(installDir())) known.insert(part);
  known.insert("docs");
  known.insert("config");
  for (const std::string& part : components(root)) {
    FUZZ_CHECK(
        known.count(part) != 0 || texts.find(part) != std::string::npos,
        "document root " + root + ": \"" + part + "\" is written nowhere");
  }
}

// The name of each "virtual server" heading of a report of every server.
std::vector<std::string> serversShown(const std::string& report) {
  std::vector<std::string> names;
  const std::string heading = "  virtual server \"";
  for (const std::string& line : linesOf(report)) {
    if (line.compare(0, heading.size(), heading) != 0) continue;
    size_t close = line.rfind("\" [");
    if (close == std::string::npos || close < heading.size())
      close = line.rfind('"');
    if (close < heading.size()) continue;
    names.push_back(
        unescapeReport(line.substr(heading.size(), close - heading.size())));
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quietLog();
  static FuzzInstallTree tree(installDir());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int mode = input.ConsumeIntegralInRange<int>(0, 2);
  // Names are C strings.
  const std::string requested = input.ConsumeRandomLengthString(32).c_str();
  const int instances = input.ConsumeIntegralInRange<int>(1, 3);

  scratch().remove("servers");
  std::string texts;
  std::set<std::string> instanceNames;
  for (int i = 0; i < instances; ++i) {
    const std::string name =
        fileName(input.ConsumeRandomLengthString(8), std::to_string(i));
    const std::string entry = "https-" + name;
    instanceNames.insert(entry);
    instanceNames.insert(name);
    const bool last = i + 1 == instances;
    const std::string serverXml = input.ConsumeRandomLengthString(4096);
    static const char* const kObjectFiles[] = {"obj.conf", "-obj.conf",
                                               "other-obj.conf"};
    std::string objectName = kObjectFiles[input.ConsumeIntegralInRange(0, 2)];
    if (objectName[0] == '-') objectName = name + objectName;
    const std::string objectFile = last ? input.ConsumeRemainingBytesAsString()
                                        : input.ConsumeRandomLengthString(4096);
    scratch().write("servers/" + entry + "/config/server.xml", serverXml);
    scratch().write("servers/" + entry + "/config/" + objectName, objectFile);
    texts += serverXml + "\n" + objectFile + "\n";
  }

  Every every;
  TavVsVisitor visitor = {nullptr, considerAll, takeAll, &every};
  visitor.every = true;
  const uint32_t walked = tav_walk_instances(installDir().c_str(), visitor,
                                             {reading, read, nullptr});
  FUZZ_CHECK(walked == 0 || walked == TAV_MSG_NO_MEMORY,
             "walk: unexpected code " + std::to_string(walked));
  if (walked != 0 || every.leadsOut) return 0;

  if (mode == 0) {
    const Choice choice = choose(requested.c_str());
    FUZZ_CHECK(choose(requested.c_str()) == choice,
               "the same tree chose otherwise the second time");
    if (choice.rc != 0) return 0;
    FUZZ_CHECK(
        every.names.count(choice.name) != 0,
        "chose a server the walk of every server did not meet: " + choice.name);
    FUZZ_CHECK(every.objectFiles.count(choice.objectFile) != 0,
               "an object file no server names: " + choice.objectFile);
    checkRoot(choice.documentRoot, texts, instanceNames);
    return 0;
  }

  TavIplanetReader reader;
  const std::string report =
      checkedReport(reader, mode == 1, requested.c_str());
  if (mode == 2) {
    for (const std::string& name : serversShown(report))
      FUZZ_CHECK(every.names.count(name) != 0,
                 "the report shows a server the walk did not meet: " + name);
  }
  return 0;
}
