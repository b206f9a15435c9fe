// tav_apache_ls from its configuration to the mapped path: the one-pass
// scan over a main file and the files it includes (Include,
// IncludeOptional, Define and ${NAME}, continuation lines, comments), the
// choice of the requested server, the listing-path check, the alias lines
// (as checked XML) and the mapping; or the reports of --servers (every
// server, or the one a name selects), checked line by line.
//
// The configuration is up to four files in a directory of its own, which
// is also the server root: httpd.conf, conf.d/f1.conf, conf.d/sub/f2.conf
// and sites/f3.conf. No input may read the machine's other files. A
// logical line (continuations joined) that names a file (Include,
// IncludeOptional, ServerRoot, <IfFile>) may name one by a relative path,
// or by an absolute one written "@/...", which the target turns into the
// directory's own path; such a line becomes a comment before the scan
// sees it when it could lead out of the directory: "..", "~", "\", a
// variable, a NUL, a continuation, or a "/" that could start a path of its
// own (at the start of a word, after a quote or "=", after anything but a
// character of a name). A line whose first word is made of a variable
// becomes a comment too. A macro's Use could make such a line of its
// arguments: where any file names a file at all, every Use line becomes a
// comment as well.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/tav_messages.h>

#include "alias_mapping.h"
#include "apache_entry_points.h"
#include "apache_reader.h"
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
         lower.find("serverroot") != std::string::npos ||
         lower.find("iffile") != std::string::npos;
}

// A "/" may follow only what a relative path's component ends with (or
// the "@" of the directory's own path): never the start of a line or of a
// word, a quote or "=", nor any other byte Apache could take for the end of
// a word.
bool endsAComponent(char c) {
  return isalnum(static_cast<unsigned char>(c)) ||
         strchr("._-+*?]@/", c) != nullptr;
}

bool mayLeadOut(const std::string& logical, bool continued, bool filesNamed) {
  const std::string lower = lowerCase(logical);
  // Apache's words end at every white space of the C library.
  const char* const kSpace = " \t\n\v\f\r";
  const size_t first = lower.find_first_not_of(kSpace);
  if (first == std::string::npos) return false;
  const std::string word =
      lower.substr(first, lower.find_first_of(kSpace, first) - first);
  if (word.find('$') != std::string::npos) return true;
  if (filesNamed && word == "use") return true;
  if (!namesAFile(lower)) return false;
  if (continued ||
      lower.find_first_of(std::string("~\\$\0", 4)) != std::string::npos ||
      lower.find("..") != std::string::npos)
    return true;
  for (size_t slash = lower.find('/'); slash != std::string::npos;
       slash = lower.find('/', slash + 1)) {
    if (slash == 0 || !endsAComponent(lower[slash - 1])) return true;
  }
  return false;
}

// `line` with each "@/" made the directory's own path.
std::string rooted(const std::string& line, const std::string& root) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 2, "@/") == 0) {
      out += root;
      continue;  // the "/" follows
    }
    out += line[i];
  }
  return out;
}

// The text with every logical line that may lead out made a comment, one
// "#" for each of its physical lines, and "@/" made `root`/ in the others.
std::string confine(const std::string& text, bool filesNamed,
                    const std::string& root) {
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
    const bool leadsOut = mayLeadOut(logical, j > i, filesNamed);
    for (size_t k = i; k <= j; ++k) {
      out += leadsOut ? std::string("#") : rooted(physical[k], root);
      if (k + 1 < physical.size()) out += '\n';
    }
    i = j + 1;
  }
  return out;
}

const char* const kFiles[] = {"httpd.conf", "conf.d/f1.conf",
                              "conf.d/sub/f2.conf", "sites/f3.conf"};

TempDirectory& scratch() {
  static TempDirectory dir;
  return dir;
}

// The names of the "answers to" lines of a report (their ports cut), as
// the configuration spells them, in lower case.
std::vector<std::string> namesShown(const std::string& report) {
  std::vector<std::string> names;
  const std::string label = "  answers to ";
  for (const std::string& line : linesOf(report)) {
    const size_t label_at = line.find(label);
    if (label_at == std::string::npos ||
        line.find_first_not_of(' ') != label_at + 2)
      continue;
    const size_t from = line.find_first_not_of(' ', label_at + label.size());
    if (from == std::string::npos) continue;
    std::string name = line.substr(from, line.find_first_of(" ,", from) - from);
    // A port may itself hold a colon (a section's address is taken as
    // written): a name ends at its first colon, an IPv6 address at its "]".
    const size_t end = name[0] == '[' ? name.find(']') + 1 : name.find(':');
    if (end != 0 && end < name.size()) name.resize(end);
    names.push_back(lowerCase(unescapeReport(name)));
  }
  return names;
}

// Every name the report shows is written in the files, or is the machine's
// own (the main server's name when the files give none). Variables,
// macros, quotes and escapes may spell a name the text does not hold as
// written.
void checkNames(const std::string& report, const std::string& texts) {
  const std::string lower = lowerCase(texts);
  if (lower.find_first_of("$\"'\\") != std::string::npos ||
      lower.find("use") != std::string::npos)
    return;
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  for (const std::string& name : namesShown(report)) {
    FUZZ_CHECK(lower.find(name) != std::string::npos || name == lowerCase(host),
               "the report shows a name the files do not hold: " + name + "\n" +
                   report);
  }
}

}  // namespace

FUZZ_QUIET_LOG_AT_START()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInstallTree tree(scratch().root());
  TempDirectory& dir = scratch();
  FuzzedDataProvider input(data, size);
  const std::string requested = input.ConsumeRandomLengthString(64);
  const std::string listing = input.ConsumeRandomLengthString(128);
  const int files = input.ConsumeIntegralInRange<int>(1, 4);
  // 0: a listing; 1: the report of the server a name selects; 2: the
  // report of every server.
  const int mode = input.ConsumeIntegralInRange<int>(0, 2);
  std::vector<std::string> texts;
  bool filesNamed = false;
  for (int i = 0; i < files; ++i) {
    texts.push_back(i + 1 < files ? input.ConsumeRandomLengthString(4096)
                                  : input.ConsumeRemainingBytesAsString());
    filesNamed = filesNamed || namesAFile(lowerCase(texts.back()));
  }
  dir.clear();
  std::string all;
  for (int i = 0; i < files; ++i) {
    const std::string text = confine(texts[i], filesNamed, dir.root());
    dir.write(kFiles[i], text);
    all += text + "\n";
  }
  const std::string main = dir.path(kFiles[0]);

  if (mode != 0) {
    TavApacheReader reader;
    checkNames(checkedReport(reader, mode == 1, requested.c_str()), all);
    return 0;
  }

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
