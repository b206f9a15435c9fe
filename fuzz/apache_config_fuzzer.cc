// tav_apache_ls from its configuration to the mapped path: the one-pass
// scan over a main file and the files it includes (Include,
// IncludeOptional, Define and ${NAME}, continuation lines, comments), the
// choice of the requested server, the listing-path check, the alias lines
// (as checked XML) and the mapping.
//
// The configuration is up to four files in a directory of its own, which
// is also the server root. No input may read the machine's other files:
// a logical line (continuations joined) that names Include, IncludeOptional
// or ServerRoot together with anything that could lead out of that
// directory ("/", "..", "~", "\", a variable), and a line whose first word
// is made of a variable, become comments before the scan sees them. A
// macro's Use could make such a line of its arguments: where any file names
// Include, IncludeOptional or ServerRoot at all, every Use line becomes a
// comment too.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/tav_messages.h>

#include "alias_mapping.h"
#include "apache_entry_points.h"
#include "config_discovery.h"
#include "fuzz_support.h"
#include "tav_path_check.h"

namespace {

std::string lowerCase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool namesAFile(const std::string& lower) {
  return lower.find("include") != std::string::npos ||
         lower.find("serverroot") != std::string::npos;
}

bool mayLeadOut(const std::string& logical, bool filesNamed) {
  const std::string lower = lowerCase(logical);
  const size_t first = lower.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const std::string word =
      lower.substr(first, lower.find_first_of(" \t", first) - first);
  if (word.find('$') != std::string::npos) return true;
  if (filesNamed && word == "use") return true;
  const bool names = namesAFile(lower);
  return names && (lower.find_first_of("/~\\$") != std::string::npos ||
                   lower.find("..") != std::string::npos);
}

// The text with every logical line that may lead out made a comment, one
// "#" for each of its physical lines.
std::string confine(const std::string& text, bool filesNamed) {
  std::vector<std::string> physical;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    physical.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < physical.size();) {
    size_t j = i;
    std::string logical;
    for (;;) {
      std::string line = physical[j];
      if (!line.empty() && line.back() == '\r') line.pop_back();
      logical += line;
      if (line.empty() || line.back() != '\\' || j + 1 == physical.size())
        break;
      ++j;
    }
    const bool leadsOut = mayLeadOut(logical, filesNamed);
    for (size_t k = i; k <= j; ++k) {
      out += leadsOut ? std::string("#") : physical[k];
      if (k + 1 < physical.size()) out += '\n';
    }
    i = j + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempDirectory dir;
  FuzzedDataProvider input(data, size);
  const std::string requested = input.ConsumeRandomLengthString(64);
  const std::string listing = input.ConsumeRandomLengthString(128);
  const int files = input.ConsumeIntegralInRange<int>(1, 4);
  std::vector<std::string> texts;
  bool filesNamed = false;
  for (int i = 0; i < files; ++i) {
    texts.push_back(i + 1 < files ? input.ConsumeRandomLengthString(4096)
                                  : input.ConsumeRemainingBytesAsString());
    filesNamed = filesNamed || namesAFile(lowerCase(texts.back()));
  }
  std::string main;
  for (int i = 0; i < files; ++i) {
    const std::string name = "f" + std::to_string(i) + ".conf";
    dir.write(name, confine(texts[i], filesNamed));
    if (i == 0) main = dir.path(name);
  }
  for (int i = files; i < 4; ++i) dir.remove("f" + std::to_string(i) + ".conf");

  TavAliasTable aliases;
  FUZZ_CHECK(aliases.init(kTavAliasBuckets, true) == 0, "table");
  TavLCPString documentRoot;
  const TavApacheConfig config = {main.c_str(), dir.root().c_str()};
  const uint32_t rc = tav_apache_locate_server(config, requested.c_str(),
                                               documentRoot, aliases);
  if (rc != 0) {
    FUZZ_CHECK(rc == TAV_MSG_NOT_FOUND || rc == TAV_MSG_NO_MEMORY,
               "unexpected code " + std::to_string(rc));
    return 0;
  }
  if (tav_judge_listing_path(listing.c_str(), documentRoot.getData()) !=
      TavPathVerdict::kInside) {
    return 0;
  }
  FUZZ_CHECK(
      tav_apache_list_aliases(documentRoot, aliases, listing.c_str()) == 0,
      "alias lines");
  TavLCPString mapped;
  FUZZ_CHECK(mapped.set(listing.c_str()), "copy");
  FUZZ_CHECK(tav_apache_alias_mapping(documentRoot, aliases, &mapped) == 0,
             "mapping");
  // Either unmapped, or the directory of an alias followed by the rest.
  if (strcmp(mapped.getData(), listing.c_str()) != 0) {
    bool fromAlias = false;
    for (TavAliasTable::Iterator it = aliases.begin(); it != aliases.end();
         it++) {
      const TavLCPString* aliasDir = it.value();
      if (strncmp(mapped.getData(), aliasDir->getData(), aliasDir->getLen()) ==
          0)
        fromAlias = true;
    }
    FUZZ_CHECK(fromAlias, std::string("mapped to ") + mapped.getData());
  }
  return 0;
}
