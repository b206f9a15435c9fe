#include "config_discovery.h"

#include <kzsvc/tav_messages.h>
#include <kztav/tav_resolve.h>

#include "config_lines.h"
#include "directive_parse.h"
#include "tav_install_dir.h"
#include "tav_report.h"
#include "vhost_select.h"

namespace {

// The second pass: follows the <VirtualHost> sections, decides for each
// whether it is the requested server, and sorts the Alias lines into those
// of the main server (straight into the caller's table) and those of the
// current section (held until the section closes).
class SectionScan {
 public:
  SectionScan(const char* requested, const TavLCPString& mainRoot,
              TavLCPString& documentRoot, TavAliasTable& aliases,
              TavAllocator* allocator)
      : requested_(requested),
        mainRoot_(mainRoot),
        documentRoot_(documentRoot),
        aliases_(aliases),
        allocator_(allocator),
        sectionAliases_(allocator) {}

  // The section table owns what it holds, so whatever has not been handed
  // over when the scan ends (an open section, a failure) goes with it.
  uint32_t init() { return sectionAliases_.init(kTavAliasBuckets, true); }

  uint32_t line(char* text) {
    char* found;
    if ((found = findKeyword(text, "<VirtualHost ")) != nullptr) {
      inSection_ = true;
      return nameLine(found);
    } else if ((found = findKeyword(text, "ServerName ")) != nullptr) {
      if (inSection_) return nameLine(found);
    } else if (findKeyword(text, "</VirtualHost>") != nullptr) {
      return closeSection();
    } else if ((found = findKeyword(text, "DocumentRoot ")) != nullptr) {
      if (inSection_) {
        const char* path = getAbsPath(found);
        if (path != nullptr && !sectionRoot_.set(path))
          return TAV_MSG_NO_MEMORY;
      }
    } else if ((found = findKeyword(text, "Alias ")) != nullptr) {
      return alias(found);
    }
    return 0;
  }

 private:
  // A <VirtualHost> or ServerName line inside a section: its port replaces
  // the section's, its name (if any) decides the match anew.
  uint32_t nameLine(char* text) {
    char* port = nullptr;
    const char* name = getServerNameAndPort(text, &port);
    if (port != nullptr && !sectionPort_.set(port)) return TAV_MSG_NO_MEMORY;
    if (name != nullptr)
      matched_ = compareVHostNames(name, sectionPort_, requested_);
    return 0;
  }

  uint32_t alias(char* text) {
    TavLCPString* name;
    TavLCPString* value;
    uint32_t rc = getNameValue(text, name, value, allocator_);
    if (rc != 0) return rc;
    if (name == nullptr) return 0;
    rc = (inSection_ ? sectionAliases_ : aliases_).add(name, value);
    if (rc != 0) {
      // Not filed: still ours.
      delete name;
      delete value;
    }
    return rc;
  }

  uint32_t closeSection() {
    inSection_ = false;
    uint32_t rc = 0;
    if (matched_) {
      matched_ = false;
      const TavLCPString& root =
          sectionRoot_.getLen() != 0 ? sectionRoot_ : mainRoot_;
      rc = documentRoot_.set(root) ? moveEntries(&aliases_) : TAV_MSG_NO_MEMORY;
    }
    moveEntries(nullptr);  // what was not handed over is discarded
    sectionRoot_.reset();
    sectionPort_.reset();
    return rc;
  }

  // Empties the section table, keeping its buckets. Each entry is either
  // filed into `to` (which then owns its strings) or, once `to` is null or
  // has refused one, deleted here; release() then drops the entries without
  // touching the strings, so each string is released exactly once.
  uint32_t moveEntries(TavAliasTable* to) {
    uint32_t rc = 0;
    for (TavAliasTable::Iterator it = sectionAliases_.begin();
         it != sectionAliases_.end(); it++) {
      if (to != nullptr && rc == 0) {
        rc = to->add(it.key(), it.value());
        if (rc == 0) continue;
      }
      delete it.key();
      delete it.value();
    }
    sectionAliases_.release();
    return rc;
  }

  const char* requested_;
  const TavLCPString& mainRoot_;
  TavLCPString& documentRoot_;
  TavAliasTable& aliases_;
  TavAllocator* allocator_;

  TavAliasTable sectionAliases_;
  TavLCPString sectionRoot_;
  TavLCPString sectionPort_;
  bool inSection_ = false;
  bool matched_ = false;
};

}  // namespace

uint32_t locateServer(const TavLCPString& configPath, const char* requested,
                      TavLCPString& documentRoot, TavAliasTable& aliases,
                      TavAllocator* allocator) {
  TavLCPString mainRoot;
  TavLCPString mainName;
  TavLCPString mainPort;
  uint32_t rc = gatherServerDetails(configPath, mainRoot, mainName, mainPort);
  if (rc != 0) return rc;

  ConfigLineReader reader;
  rc = reader.open(configPath.getData());
  if (rc != 0) return rc;
  SectionScan scan(requested, mainRoot, documentRoot, aliases, allocator);
  rc = scan.init();
  if (rc != 0) return rc;
  while (char* line = reader.next()) {
    rc = scan.line(line);
    if (rc != 0) return rc;
  }
  if (reader.status() != 0) return reader.status();

  if (documentRoot.getLen() != 0) return 0;

  // No section answered with a document root: the main server, matched
  // like a section but under its canonical name. The lookup is left out
  // where no name it could give would match.
  if (mainRoot.getLen() != 0 && portAdmitsRequest(mainPort, requested)) {
    TavLCPString resolved;
    const char* name =
        tav_resolve_server_name(mainName.getData(), resolved) == 0
            ? resolved.getData()
            : mainName.getData();
    if (compareVHostNames(name, mainPort, requested)) {
      if (!documentRoot.set(mainRoot)) return TAV_MSG_NO_MEMORY;
      return 0;
    }
  }
  TAV_REPORT(TavMessageGroup::kConfiguration, "%s", TAV_MSG_NO_VHOST,
             configPath.getData());
  return TAV_MSG_NOT_FOUND;
}

uint32_t tav_apache_locate_config_details(const char* requested,
                                          TavLCPString& documentRoot,
                                          TavAliasTable& aliases) {
  TavLCPString installDir;
  uint32_t rc = tav_apache_load_install_directory(&installDir);
  if (rc != 0) return rc;
  // Not normalised: an install directory ending in "/" gives "//".
  TavLCPString configPath;
  if (!configPath.append(installDir) || !configPath.append("/httpd.conf"))
    return TAV_MSG_NO_MEMORY;
  return locateServer(configPath, requested, documentRoot, aliases);
}
