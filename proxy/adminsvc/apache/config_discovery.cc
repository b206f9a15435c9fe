#include "config_discovery.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include <kzsvc/tav_messages.h>
#include <kztav/tav_file.h>
#include <kztav/tav_resolve.h>

#include "host_names.h"
#include "tav_name_index.h"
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

// A section kept until the scan ends, for it may be the one chosen: its
// document root and its Alias lines, nothing else.
struct Candidate {
  explicit Candidate(TavAllocator* allocator)
      : root(allocator), texts(allocator), aliases(allocator) {}

  bool set = false;
  unsigned ordinal = 0;  // of the sections in file order, from 1
  TavOrigin opened;
  TavLCPString root;  // as written; empty: none
  TavOrigin rootAt;
  TavByteBuffer texts;
  TavRecordArray<TavSectionItem> aliases;
};

// The second pass: follows the <VirtualHost> sections by its own keyword
// order, decides for each what it is to the requested name, and sorts the
// Alias lines into those of the main server (straight into the caller's
// table) and those of the current section. A section's lines are kept as
// text, without strings, hashing or table work, until it closes; only the
// first section of each kind a choice may need (one that answers by its own
// names, one that answers to the main server's name, the first listening
// on the requested port) is kept on, and only the one chosen has its
// aliases made table entries.
class SectionScan {
 public:
  enum Action { kNothing, kOpen, kName, kClose, kRoot, kAlias, kServerAlias };
  // The kinds of section a choice may need.
  enum Rank { kOwnName, kMainName, kListening, kRanks };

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
        candidates_{Candidate(allocator), Candidate(allocator),
                    Candidate(allocator)},
        filed_(TavNameIndex::Case::kExact, allocator),
        pair_(allocator) {
    if (requested != nullptr) request_ = tav_requested_name(requested);
  }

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
        return addressLine(at);
      case kName: return serverNameLine(at);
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

  // Once the scan has ended: the section that serves the requested name,
  // for a main server named `mainName`, or null when none does (the main
  // server may, where no section listens: listened()).
  const Candidate* choose(const char* mainName,
                          TavApacheChoice::How* how) const {
    const Candidate& own = candidates_[kOwnName];
    const Candidate& inherits = candidates_[kMainName];
    const bool isMain = tav_host_names_equal(
        mainName, strlen(mainName), request_.host.text, request_.host.length);
    // A section named by the main server's name and one that inherits it
    // are both hosts of that name: the first serves it.
    if (isMain && inherits.set &&
        (!own.set || inherits.ordinal < own.ordinal)) {
      *how = TavApacheChoice::kMainName;
      return &inherits;
    }
    if (own.set) {
      *how = TavApacheChoice::kOwnName;
      return &own;
    }
    if (isMain && candidates_[kListening].set) {
      *how = TavApacheChoice::kFirstOnPort;
      return &candidates_[kListening];
    }
    return nullptr;
  }
  // True when a section listens on a port the request may mean.
  bool listened() const { return candidates_[kListening].set; }
  // How many sections answer to the requested name by their own names.
  unsigned answering() const { return answering_; }

  // The chosen section's aliases, as entries of the caller's table. They
  // are filed last line first: each entry goes in front of its bucket, so
  // within a bucket they then stand in line order, ahead of the main
  // server's, which Apache tries after a section's own.
  uint32_t handOver(const Candidate& chosen) {
    for (size_t i = chosen.aliases.size(); i-- > 0;) {
      const TavSectionItem& item = chosen.aliases[i];
      const uint32_t rc =
          fileAlias(chosen.texts.data() + item.text, item.origin);
      if (rc != 0) return rc;
    }
    return 0;
  }

  // The names the sections answer to, as a request spells them, for a
  // message when none is the one requested.
  TavNameList& names() { return names_; }

 private:
  // A <VirtualHost> line: its first address may name the section, and the
  // ports of all of them are where it listens (and, until a ServerName
  // gives one, where its names answer).
  uint32_t addressLine(const char* text) {
    const char* cursor = text + 12;  // "<VirtualHost"
    size_t remaining = strcspn(cursor, ">");
    listens_.clear();
    bool first = true;
    TavHostAddress address;
    while (tav_next_vhost_address(&cursor, &remaining, &address)) {
      if (first && address.kind == TavHostAddress::kName) {
        const uint32_t rc = keepName(TavSectionItem::kAddress,
                                     address.host.text, address.host.length);
        if (rc != 0) return rc;
      }
      first = false;
      if (address.anyPort || address.port.length == 0) {
        listens_.addAny();
      } else if (!listens_.add(address.port.text, address.port.length)) {
        return TAV_MSG_NO_MEMORY;
      }
    }
    // No address at all: the server would refuse the line; nothing limits
    // the section.
    if (first) listens_.addAny();
    return ports_.copy(listens_) ? 0u
                                 : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
  }

  // A ServerName line inside a section: its port, when it gives one, is
  // where the section's names answer; its name (if any) names the section.
  uint32_t serverNameLine(char* text) {
    char* port = nullptr;
    const char* name = getServerNameAndPort(text, &port);
    if (port != nullptr) {
      ports_.clear();
      if (!ports_.add(port, strlen(port))) return TAV_MSG_NO_MEMORY;
    }
    if (name == nullptr) return 0;
    return keepName(TavSectionItem::kServerName, name, strlen(name));
  }

  uint32_t keepName(TavSectionItem::Kind kind, const char* name,
                    size_t length) {
    lastName_ = items_.size();
    return keep(kind, name, length);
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
        aliasMatched_ =
            tav_pattern_answers(word.text, word.length, ports_, request_);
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

  // An Alias line, written at `origin`: an entry of the caller's table,
  // unless the same prefix already maps to the same directory there (a
  // snippet included twice): that alias is filed, and listed, once.
  uint32_t fileAlias(const char* text, TavOrigin origin) {
    TavLCPString* name;
    TavLCPString* value;
    uint32_t rc = getNameValue(text, name, value, allocator_);
    if (rc != 0 || name == nullptr) return rc;
    bool again = false;
    rc = noteFiled(*name, *value, &again);
    if (rc == 0 && !again) rc = aliases_.add(name, value);
    if (rc != 0 || again) {
      // Not filed: still ours.
      delete name;
      delete value;
      return rc;
    }
    if (sink_ != nullptr && sink_->alias != nullptr)
      rc = sink_->alias(sink_->context, name, value, origin);
    return rc;
  }

  // Notes the pair as filed; `again` when it already was. A prefix holds no
  // NUL (a line with one is never handed out), so one parts the two.
  uint32_t noteFiled(const TavLCPString& prefix, const TavLCPString& directory,
                     bool* again) {
    pair_.clear();
    if (!pair_.appendText(prefix.getData(),
                          static_cast<size_t>(prefix.getLen())) ||
        !pair_.append(directory.getData(),
                      static_cast<size_t>(directory.getLen()))) {
      return TAV_MSG_NO_MEMORY;
    }
    // Filing a name again adds none: one look-up tells and files.
    const size_t before = filed_.size();
    const uint32_t rc = filed_.set(pair_.data(), pair_.size(), 0);
    *again = filed_.size() == before;
    return rc;
  }

  // The names a closed section answers to, for the no-match message: the
  // host name of its last name line and its ServerAlias names, with the
  // section's port where a request must spell it. Past the first few they
  // are only counted.
  void noteNames() {
    // Past the names shown, only how many: no look at the items.
    if (names_.onlyCounts()) {
      names_.countMore(aliasNames_ + (lastName_ != kNoName ? 1 : 0));
      return;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].kind == TavSectionItem::kServerAlias) noteName(items_[i]);
    }
    if (lastName_ != kNoName) noteName(items_[lastName_]);
  }
  void noteName(const TavSectionItem& item) {
    const char* name = texts_.data() + item.text;
    const int length = static_cast<int>(item.length);
    TavLCPString port;
    const bool bare =
        ports_.any() || ports_.has("80", 2) || ports_.has("443", 3);
    if (!bare && port.set(ports_.first()) &&
        tav_spell_request(name, length, port, &spelled_)) {
      names_.add(spelled_.getData(), spelled_.getLen());
    } else {
      names_.add(name, length);
    }
  }

  // Keeps the section as a candidate of `rank`, when it is the first.
  uint32_t consider(Rank rank) {
    Candidate& c = candidates_[rank];
    if (c.set) return 0;
    c.set = true;
    c.ordinal = ordinal_;
    c.opened = opened_;
    c.rootAt = rootAt_;
    if (!c.root.set(sectionRoot_) ||
        !c.texts.append(texts_.data(), texts_.size()))
      return TAV_MSG_NO_MEMORY;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].kind == TavSectionItem::kAlias &&
          !c.aliases.push(items_[i]))
        return TAV_MSG_NO_MEMORY;
    }
    return 0;
  }

  uint32_t closeSection() {
    if (!inSection_) return 0;  // nothing gathered, nothing to hand over
    inSection_ = false;
    ++ordinal_;
    const bool named = lastName_ != kNoName;
    bool own = false;
    uint32_t rc = 0;
    if (requested_ != nullptr) {
      own = aliasMatched_ ||
            (named &&
             tav_name_answers(texts_.data() + items_[lastName_].text,
                              items_[lastName_].length, ports_, request_));
      if (own) {
        ++answering_;
        rc = consider(kOwnName);
      }
      if (rc == 0 && !named && tav_ports_answer(ports_, request_))
        rc = consider(kMainName);
      if (rc == 0 && tav_ports_listen(listens_, request_))
        rc = consider(kListening);
      if (!own) noteNames();
    }
    if (rc == 0 && sink_ != nullptr && sink_->section != nullptr) {
      const TavApacheSection section = {
          texts_.data(),
          items_.data(),
          items_.size(),
          &ports_,
          &listens_,
          named,
          sectionRoot_.getData(),
          sectionRoot_.getLen() != 0 ? rootAt_ : TavOrigin(),
          source_.origin(),
          own,
          opened_};
      rc = sink_->section(sink_->context, section);
    }
    items_.clear();
    texts_.clear();
    sectionRoot_.reset();
    ports_.clear();
    listens_.clear();
    lastName_ = kNoName;
    aliasMatched_ = false;
    aliasNames_ = 0;
    return rc;
  }

  static constexpr size_t kNoName = ~static_cast<size_t>(0);

  const char* requested_;
  TavRequestedName request_;
  TavAliasTable& aliases_;
  TavAllocator* allocator_;
  const TavApacheConfigSource& source_;
  const TavApacheSectionSink* sink_;

  // The current section.
  TavByteBuffer texts_;
  TavRecordArray<TavSectionItem> items_;
  TavLCPString sectionRoot_;
  TavOrigin rootAt_;
  TavPortSet ports_;    // where its names answer
  TavPortSet listens_;  // where it listens
  TavOrigin opened_;    // where the <VirtualHost> line stands
  bool inSection_ = false;
  size_t lastName_ = kNoName;  // the item of the last name line's name
  bool aliasMatched_ = false;  // by any ServerAlias name so far
  unsigned aliasNames_ = 0;    // ServerAlias names so far

  unsigned ordinal_ = 0;  // sections closed so far
  unsigned answering_ = 0;
  Candidate candidates_[kRanks];
  TavNameList names_;
  TavLCPString spelled_;

  // Every prefix and directory pair filed into the table.
  TavNameIndex filed_;
  TavByteBuffer pair_;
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

// True when the main server answers to `requested` on a port no section
// listens on: by its name after tav_resolve_server_name (the name itself
// when that fails), on its port, or, without one, on any (it serves every
// port it listens on). The name lookup is left out where no name it could
// give would match.
bool mainServerAnswers(const TavMainServerPass& mainPass,
                       const char* requested) {
  if (!tav_port_admits_request(mainPass.port, requested)) return false;
  TavPortSet ports;
  if (mainPass.port.getLen() == 0) {
    ports.addAny();
  } else if (!ports.add(mainPass.port.getData(),
                        static_cast<size_t>(mainPass.port.getLen()))) {
    return false;
  }
  TavLCPString resolved;
  const char* name =
      tav_resolve_server_name(mainPass.name.getData(), resolved) == 0
          ? resolved.getData()
          : mainPass.name.getData();
  return tav_name_answers(name, strlen(name), ports,
                          tav_requested_name(requested));
}

// Why no server answers to `requested`: the names the servers answer to
// and the files read.
void explainNoChoice(const TavApacheConfig& config,
                     const TavApacheConfigSource& source, SectionScan& sections,
                     const TavMainServerPass& mainPass, const char* requested,
                     TavUnreadFiles& unread) {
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
  const char* unreadText = unread.text();
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_NO_VHOST, config.mainFile,
             requested, unreadText != nullptr ? unreadText : "",
             known != nullptr ? known : "", read != nullptr ? read : "");
}

}  // namespace

uint32_t tav_apache_locate_server(const TavApacheConfig& config,
                                  const char* requested,
                                  TavLCPString& documentRoot,
                                  TavAliasTable& aliases,
                                  TavAllocator* allocator,
                                  const TavApacheSectionSink* sink) {
  TavUnreadFiles unread;  // for the record, should no server answer
  TavApacheConfigSource source;
  uint32_t rc = source.open(config);
  if (rc != 0) return rc;
  TavMainServerPass mainPass;
  SectionScan sections(requested, aliases, allocator, source, sink);
  rc = readLines(source, mainPass, sections);
  if (rc != 0) return rc;
  if (!mainPass.finish(source)) return TAV_MSG_NO_MEMORY;
  // The choice, before the relative directories of its aliases are
  // resolved with everyone else's.
  TavApacheChoice::How how = TavApacheChoice::kMainServer;
  const Candidate* chosen = requested != nullptr
                                ? sections.choose(mainPass.name.getData(), &how)
                                : nullptr;
  const bool found =
      chosen != nullptr || (requested != nullptr && !sections.listened() &&
                            mainServerAnswers(mainPass, requested));
  if (chosen != nullptr) {
    rc = sections.handOver(*chosen);
    if (rc != 0) return rc;
  }
  rc = resolveAliases(source, aliases);
  if (rc != 0) return rc;
  if (sink != nullptr && sink->mainServer != nullptr) {
    const TavApacheMainServer main = {&source,
                                      mainPass.name.getData(),
                                      mainPass.nameAt,
                                      mainPass.port.getData(),
                                      mainPass.root.getData(),
                                      mainPass.rootAt,
                                      mainPass.rootBuiltIn};
    rc = sink->mainServer(sink->context, main);
    if (rc != 0) return rc;
  }
  if (!found) {
    if (requested != nullptr)
      explainNoChoice(config, source, sections, mainPass, requested, unread);
    return TAV_MSG_NOT_FOUND;
  }
  // A section without a DocumentRoot takes the main server's final one.
  const bool own = chosen != nullptr && chosen->root.getLen() != 0;
  if (own ? !source.resolve(chosen->root.getData(),
                            static_cast<size_t>(chosen->root.getLen()),
                            &documentRoot)
          : !documentRoot.set(mainPass.root)) {
    return TAV_MSG_NO_MEMORY;
  }
  if (sink != nullptr && sink->chosen != nullptr) {
    const TavApacheChoice choice = {
        how,
        chosen != nullptr ? chosen->opened : TavOrigin(),
        documentRoot.getData(),
        own ? chosen->rootAt : mainPass.rootAt,
        !own && mainPass.rootBuiltIn,
        sections.answering()};
    rc = sink->chosen(sink->context, choice);
  }
  return rc;
}

uint32_t tav_apache_read_main_server(
    const TavApacheConfig& config,
    uint32_t (*mainServer)(void* context, const TavApacheMainServer& main),
    void* context) {
  struct Seen {
    uint32_t (*mainServer)(void*, const TavApacheMainServer&);
    void* context;
    bool seen;
  } seen = {mainServer, context, false};
  const TavApacheSectionSink sink = {
      nullptr, &seen, nullptr,
      [](void* self, const TavApacheMainServer& main) {
        Seen* s = static_cast<Seen*>(self);
        s->seen = true;
        return s->mainServer(s->context, main);
      },
      nullptr};
  TavAliasTable aliases;
  uint32_t rc = aliases.init(kTavAliasBuckets, true);
  if (rc != 0) return rc;
  TavLCPString chosen;
  // No name is requested: the scan ends without a choice once it has
  // handed on the main server.
  rc = tav_apache_locate_server(config, nullptr, chosen, aliases, nullptr,
                                &sink);
  return seen.seen && rc == TAV_MSG_NOT_FOUND ? 0u : rc;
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
  for (int i = 0; i < 3; ++i) {
    if (!candidates[i].append(*installDir) ||
        !candidates[i].append(kMainFiles[i])) {
      return TAV_MSG_NO_MEMORY;
    }
  }
  // Not looked for from the working directory: the main file by its first
  // name is not opened, then why.
  if (tav_install_dir_is_relative(installDir->getData())) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN,
               candidates[0].getData(), "install-dir is not an absolute path");
    return tav_refuse_relative_install_dir(installDir->getData());
  }
  int missing = 0;
  for (int i = 0; i < 3; ++i) {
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
  // were tried, and where the directory they were tried in is set.
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN,
             candidates[0].getData(), tav_open_error_text(missing));
  TavLCPString conf;
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_NO_APACHE_CONFIG,
             candidates[0].getData(), candidates[1].getData(),
             candidates[2].getData(), tav_conf_path_shown(&conf),
             installDir->getData());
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
