#include "config_discovery.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include <kzsvc/tav_messages.h>
#include <kztav/tav_file.h>
#include <kztav/tav_resolve.h>

#include "tav_install_dir.h"
#include "tav_name_list.h"
#include "tav_report.h"
#include "vhost_select.h"

namespace {

// How much of the list of files read a no-match record shows.
constexpr int kFilesShown = 2048;

// True when `alias`, where a line holds "Alias ", ends the line's first
// word "ServerAlias".
bool isServerAlias(const char* line, const char* alias) {
  const char* word = line;
  while (tav_is_blank(*word)) ++word;
  return alias == word + 6 && tav_word_is(word, 6, "server");
}

// The second pass: follows the <VirtualHost> sections by its own keyword
// order, decides for each whether it is the requested server, and sorts
// the Alias lines into those of the main server (straight into the
// caller's table) and those of the current section. A section's lines are
// kept as text, without strings, hashing or table work, until it closes;
// only a matching section's aliases become table entries.
class SectionScan {
 public:
  enum Action { kNothing, kOpen, kName, kClose, kRoot, kAlias, kServerAlias };
  enum Result { kNoSection, kSectionRoot, kMainRoot };

  SectionScan(const char* requested, TavAliasTable& aliases,
              TavAllocator* allocator, const TavApacheConfigSource& source,
              const TavApacheSectionSink* sink)
      : requested_(requested),
        aliases_(aliases),
        allocator_(allocator),
        source_(source),
        sink_(sink),
        texts_(allocator),
        items_(allocator),
        sectionRoot_(allocator),
        sectionPort_(allocator),
        resultRoot_(allocator) {}

  // The first of "<VirtualHost ", "ServerName ", "</VirtualHost>",
  // "DocumentRoot " and "Alias " that the line holds decides.
  Action decide(char* line, const TavLineKeywords& keywords, char** at) {
    if ((*at = keywords.at[kTavOpenSection]) != nullptr) return kOpen;
    if ((*at = keywords.at[kTavServerName]) != nullptr)
      return inSection_ ? kName : kNothing;
    if (keywords.at[kTavCloseSection] != nullptr) return kClose;
    if ((*at = keywords.at[kTavDocumentRoot]) != nullptr)
      return inSection_ ? kRoot : kNothing;
    if ((*at = keywords.at[kTavAlias]) != nullptr) {
      if (!isServerAlias(line, *at)) return kAlias;
      *at += 5;  // the names follow "Alias"
      return inSection_ ? kServerAlias : kNothing;
    }
    return kNothing;
  }

  uint32_t act(Action action, char* at) {
    switch (action) {
      case kNothing: break;
      case kOpen:
        // A second <VirtualHost> line before the closing one goes on with
        // the section it is in.
        if (!inSection_) opened_ = source_.origin();
        inSection_ = true;
        return nameLine(at, TavSectionItem::kAddress);
      case kName: return nameLine(at, TavSectionItem::kServerName);
      case kClose: return closeSection();
      case kRoot: {
        const char* path = getAbsPath(at);
        if (path == nullptr) break;
        if (!sectionRoot_.set(path)) return TAV_MSG_NO_MEMORY;
        rootAt_ = source_.origin();
        break;
      }
      case kAlias:
        return inSection_ ? keep(TavSectionItem::kAlias, at, strlen(at))
                          : fileAlias(at, source_.origin());
      case kServerAlias: return serverAliasLine(at);
    }
    return 0;
  }

  // Whose document root the last matching section handed over.
  Result result() const { return result_; }
  const TavLCPString& resultRoot() const { return resultRoot_; }
  // The names the sections answer to, as a request spells them, for a
  // message when none is the one requested.
  TavNameList& names() { return names_; }

 private:
  // A <VirtualHost> or ServerName line inside a section: its port replaces
  // the section's, its name (if any) decides the match anew.
  uint32_t nameLine(char* text, TavSectionItem::Kind kind) {
    char* port = nullptr;
    const char* name = getServerNameAndPort(text, &port);
    if (port != nullptr && !sectionPort_.set(port)) return TAV_MSG_NO_MEMORY;
    if (name == nullptr) return 0;
    hasName_ = true;
    if (requested_ != nullptr)
      nameMatched_ = compareVHostNames(name, sectionPort_, requested_);
    return keep(kind, name, strlen(name));
  }

  // Each name may make the section the requested server; none undoes it.
  uint32_t serverAliasLine(const char* names) {
    size_t remaining = strlen(names);
    TavApacheWord written;
    TavTextRange word;
    while (tav_apache_next_word(&names, &remaining, &written)) {
      if (!tav_apache_word_text(written, &wordValue_, &word))
        return TAV_MSG_NO_MEMORY;
      if (requested_ != nullptr && !aliasMatched_) {
        aliasMatched_ = tav_match_vhost_pattern(word.text, word.length,
                                                sectionPort_, requested_);
      }
      ++aliasNames_;
      const uint32_t rc =
          keep(TavSectionItem::kServerAlias, word.text, word.length);
      if (rc != 0) return rc;
    }
    return 0;
  }

  uint32_t keep(TavSectionItem::Kind kind, const char* text, size_t length) {
    const TavSectionItem item = {kind, static_cast<uint32_t>(texts_.size()),
                                 static_cast<uint32_t>(length),
                                 source_.origin()};
    if (!texts_.appendText(text, length) || !items_.push(item))
      return TAV_MSG_NO_MEMORY;
    return 0;
  }

  // An Alias line, written at `origin`: an entry of the caller's table.
  uint32_t fileAlias(const char* text, TavOrigin origin) {
    TavLCPString* name;
    TavLCPString* value;
    uint32_t rc = getNameValue(text, name, value, allocator_);
    if (rc != 0 || name == nullptr) return rc;
    rc = aliases_.add(name, value);
    if (rc != 0) {
      // Not filed: still ours.
      delete name;
      delete value;
      return rc;
    }
    if (sink_ != nullptr && sink_->alias != nullptr)
      rc = sink_->alias(sink_->context, name, value, origin);
    return rc;
  }

  // The names a closed section answers to, for the no-match message: the
  // host name of its last name line and its ServerAlias names, with the
  // section's port where a request must spell it. Past the first few they
  // are only counted.
  void noteNames() {
    // Past the names shown, only how many: no look at the items.
    if (names_.onlyCounts()) {
      names_.countMore(aliasNames_ + (hasName_ ? 1 : 0));
      return;
    }
    const TavSectionItem* last = nullptr;
    for (size_t i = 0; i < items_.size(); ++i) {
      const TavSectionItem& item = items_[i];
      if (item.kind == TavSectionItem::kAddress ||
          item.kind == TavSectionItem::kServerName) {
        last = &item;
      } else if (item.kind == TavSectionItem::kServerAlias) {
        noteName(item);
      }
    }
    if (last != nullptr) noteName(*last);
  }
  void noteName(const TavSectionItem& item) {
    const char* name = texts_.data() + item.text;
    const int length = static_cast<int>(item.length);
    if (tav_spell_request(name, length, sectionPort_, &spelled_)) {
      names_.add(spelled_.getData(), spelled_.getLen());
    } else {
      names_.add(name, length);
    }
  }

  uint32_t closeSection() {
    if (!inSection_) return 0;  // nothing gathered, nothing to hand over
    inSection_ = false;
    const bool matched = nameMatched_ || aliasMatched_;
    uint32_t rc = 0;
    if (sink_ != nullptr) {
      const TavApacheSection section = {
          texts_.data(),
          items_.data(),
          items_.size(),
          sectionPort_.getData(),
          sectionRoot_.getData(),
          sectionRoot_.getLen() != 0 ? rootAt_ : TavOrigin(),
          source_.origin(),
          matched,
          opened_};
      if (sink_->section != nullptr)
        rc = sink_->section(sink_->context, section);
    }
    if (requested_ != nullptr && !matched) noteNames();
    if (rc == 0 && matched) rc = handOver();
    items_.clear();
    texts_.clear();
    sectionRoot_.reset();
    sectionPort_.reset();
    nameMatched_ = false;
    aliasMatched_ = false;
    hasName_ = false;
    aliasNames_ = 0;
    return rc;
  }

  // The section's document root, and its aliases as entries of the
  // caller's table. They are filed last line first: each entry goes in
  // front of its bucket, so within a bucket they then stand in line order,
  // ahead of what was there, as a table of the section's own handed over
  // in its visiting order would leave them.
  uint32_t handOver() {
    if (sectionRoot_.getLen() != 0) {
      if (!resultRoot_.set(sectionRoot_)) return TAV_MSG_NO_MEMORY;
      result_ = kSectionRoot;
    } else {
      result_ = kMainRoot;
    }
    for (size_t i = items_.size(); i-- > 0;) {
      const TavSectionItem& item = items_[i];
      if (item.kind != TavSectionItem::kAlias) continue;
      const uint32_t rc = fileAlias(texts_.data() + item.text, item.origin);
      if (rc != 0) return rc;
    }
    return 0;
  }

  const char* requested_;
  TavAliasTable& aliases_;
  TavAllocator* allocator_;
  const TavApacheConfigSource& source_;
  const TavApacheSectionSink* sink_;

  // The current section.
  TavByteBuffer texts_;
  TavRecordArray<TavSectionItem> items_;
  TavLCPString sectionRoot_;
  TavOrigin rootAt_;
  TavLCPString sectionPort_;
  TavOrigin opened_;  // where the <VirtualHost> line stands
  bool inSection_ = false;
  bool nameMatched_ = false;   // by the last name line
  bool aliasMatched_ = false;  // by any ServerAlias name so far
  bool hasName_ = false;       // a name line gave a name
  unsigned aliasNames_ = 0;    // ServerAlias names so far

  Result result_ = kNoSection;
  TavLCPString resultRoot_;
  TavNameList names_;
  TavLCPString spelled_;
  TavByteBuffer wordValue_;
};

// Alias directories written relative, resolved as Apache resolves them once
// it has read the whole configuration.
uint32_t resolveAliases(const TavApacheConfigSource& source,
                        TavAliasTable& aliases) {
  TavLCPString resolved;
  for (TavAliasTable::Iterator it = aliases.begin(); it != aliases.end();
       it++) {
    TavLCPString* directory = it.value();
    if (directory->getLen() == 0 || directory->getData()[0] == '/') continue;
    if (!source.resolve(directory->getData(),
                        static_cast<size_t>(directory->getLen()), &resolved) ||
        !directory->set(resolved)) {
      return TAV_MSG_NO_MEMORY;
    }
  }
  return 0;
}

// Reads the configuration through, each line to both passes. 0, or the
// failure that ended the reading.
uint32_t readLines(TavApacheConfigSource& source, TavMainServerPass& mainPass,
                   SectionScan& sections) {
  TavByteBuffer copy;
  while (char* line = source.next()) {
    TavLineKeywords keywords;
    tav_find_keywords(line, source.length(), &keywords, source.indent());
    char* mainAt = nullptr;
    char* sectionAt = nullptr;
    const TavMainServerPass::Action mainAction =
        mainPass.decide(line, keywords, &mainAt);
    const SectionScan::Action sectionAction =
        sections.decide(line, keywords, &sectionAt);
    if (mainAction != TavMainServerPass::kNothing &&
        sectionAction != SectionScan::kNothing &&
        sectionAction != SectionScan::kClose) {
      // Both passes take a value from this line, each cutting it its own
      // way: the first pass works on a copy.
      copy.clear();
      if (!copy.appendText(line, strlen(line))) return TAV_MSG_NO_MEMORY;
      mainAt = copy.data() + (mainAt - line);
    }
    if (mainAction != TavMainServerPass::kNothing &&
        !mainPass.act(mainAction, mainAt, source.origin())) {
      return TAV_MSG_NO_MEMORY;
    }
    const uint32_t rc = sections.act(sectionAction, sectionAt);
    if (rc != 0) return rc;
  }
  return source.status();
}

// What the scan chose for the requested name.
enum class Choice {
  kServer,    // a server, with a document root
  kNoRoot,    // a server, but neither it nor the main server has a root
  kNoServer,  // no server answers to the name
};

// The resolve step: the document root of the server the passes chose. A
// matching section without a root of its own takes the main server's
// final one, which may be none. When no section answered with a document
// root, the main server, matched like a section but under its canonical
// name; the name lookup is left out where no name it could give would
// match. 0, or TAV_MSG_NO_MEMORY.
uint32_t resolveChoice(const TavApacheConfigSource& source,
                       const SectionScan& sections,
                       const TavMainServerPass& mainPass, const char* requested,
                       TavLCPString& documentRoot, Choice* choice) {
  bool ok = true;
  if (sections.result() == SectionScan::kSectionRoot) {
    const TavLCPString& root = sections.resultRoot();
    ok = source.resolve(root.getData(), static_cast<size_t>(root.getLen()),
                        &documentRoot);
  } else if (sections.result() == SectionScan::kMainRoot) {
    ok = documentRoot.set(mainPass.root);
  }
  if (!ok) return TAV_MSG_NO_MEMORY;
  *choice = Choice::kServer;
  if (documentRoot.getLen() != 0) return 0;
  *choice = sections.result() == SectionScan::kMainRoot ? Choice::kNoRoot
                                                        : Choice::kNoServer;
  if (requested == nullptr || sections.result() != SectionScan::kNoSection ||
      !tav_port_admits_request(mainPass.port, requested)) {
    return 0;
  }
  TavLCPString resolved;
  const char* name =
      tav_resolve_server_name(mainPass.name.getData(), resolved) == 0
          ? resolved.getData()
          : mainPass.name.getData();
  if (!compareVHostNames(name, mainPass.port, requested)) return 0;
  if (mainPass.root.getLen() == 0) {
    *choice = Choice::kNoRoot;
    return 0;
  }
  *choice = Choice::kServer;
  return documentRoot.set(mainPass.root)
             ? 0u
             : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

// Why no server with a document root answers to `requested`: the names
// the servers answer to and the files read; and, when one answers without
// a document root, that too.
void explainNoChoice(const TavApacheConfig& config,
                     const TavApacheConfigSource& source, SectionScan& sections,
                     const TavMainServerPass& mainPass, const char* requested,
                     Choice choice) {
  TavNameList& names = sections.names();
  TavLCPString spelled;
  if (tav_spell_request(mainPass.name.getData(), mainPass.name.getLen(),
                        mainPass.port, &spelled)) {
    names.add(spelled.getData(), spelled.getLen(), "the main server");
  }
  TavNameList files(UINT_MAX, kFilesShown);
  for (unsigned i = 0; i < source.fileCount(); ++i)
    files.add(source.fileName(i));
  const char* known = names.text();
  const char* read = files.text();
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_NO_VHOST, config.mainFile,
             requested, known != nullptr ? known : "",
             read != nullptr ? read : "");
  if (choice == Choice::kNoRoot) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_NO_DOCUMENT_ROOT,
               requested, config.mainFile);
  }
}

}  // namespace

uint32_t tav_apache_locate_server(const TavApacheConfig& config,
                                  const char* requested,
                                  TavLCPString& documentRoot,
                                  TavAliasTable& aliases,
                                  TavAllocator* allocator,
                                  const TavApacheSectionSink* sink) {
  TavApacheConfigSource source;
  uint32_t rc = source.open(config);
  if (rc != 0) return rc;
  TavMainServerPass mainPass;
  SectionScan sections(requested, aliases, allocator, source, sink);
  rc = readLines(source, mainPass, sections);
  if (rc != 0) return rc;
  if (!mainPass.finish(source)) return TAV_MSG_NO_MEMORY;
  rc = resolveAliases(source, aliases);
  if (rc != 0) return rc;
  if (sink != nullptr && sink->mainServer != nullptr) {
    const TavApacheMainServer main = {&source,
                                      mainPass.name.getData(),
                                      mainPass.nameAt,
                                      mainPass.port.getData(),
                                      mainPass.root.getData(),
                                      mainPass.rootAt};
    rc = sink->mainServer(sink->context, main);
    if (rc != 0) return rc;
  }
  Choice choice;
  rc = resolveChoice(source, sections, mainPass, requested, documentRoot,
                     &choice);
  if (rc != 0 || choice == Choice::kServer) return rc;
  if (requested != nullptr)
    explainNoChoice(config, source, sections, mainPass, requested, choice);
  return TAV_MSG_NOT_FOUND;
}

uint32_t tav_apache_find_config(TavLCPString* installDir,
                                TavLCPString* mainFile) {
  uint32_t rc = tav_apache_load_install_directory(installDir);
  if (rc != 0) return rc;
  // Not normalised: an install directory ending in "/" gives "//". Debian
  // names its main file apache2.conf; a server root (RHEL, a source build)
  // keeps it in conf/.
  static const char* const kMainFiles[] = {"/httpd.conf", "/apache2.conf",
                                           "/conf/httpd.conf"};
  TavLCPString candidates[3];
  int missing = 0;
  for (int i = 0; i < 3; ++i) {
    if (!candidates[i].append(*installDir) ||
        !candidates[i].append(kMainFiles[i])) {
      return TAV_MSG_NO_MEMORY;
    }
    struct stat st;
    // A file that is there but cannot be looked at is still the one meant:
    // opening it tells why it cannot be read.
    if (stat(candidates[i].getData(), &st) == 0 ||
        (errno != ENOENT && errno != ENOTDIR)) {
      return mainFile->set(candidates[i])
                 ? 0u
                 : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
    }
    if (i == 0) missing = errno;
  }
  // The main file by its first name cannot be opened; then, which names
  // were tried.
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN,
             candidates[0].getData(), tav_open_error_text(missing));
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_NO_APACHE_CONFIG,
             candidates[0].getData(), candidates[1].getData(),
             candidates[2].getData());
  return TAV_MSG_NOT_FOUND;
}

uint32_t tav_apache_locate_config_details(const char* requested,
                                          TavLCPString& documentRoot,
                                          TavAliasTable& aliases,
                                          const TavApacheSectionSink* sink) {
  TavLCPString installDir;
  TavLCPString mainFile;
  const uint32_t rc = tav_apache_find_config(&installDir, &mainFile);
  if (rc != 0) return rc;
  const TavApacheConfig config = {mainFile.getData(), installDir.getData()};
  return tav_apache_locate_server(config, requested, documentRoot, aliases,
                                  nullptr, sink);
}
