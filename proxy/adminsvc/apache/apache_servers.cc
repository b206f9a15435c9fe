#include "apache_servers.h"

#include <stdio.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

#include "config_source.h"
#include "directive_parse.h"
#include "host_names.h"
#include "tav_host_match.h"
#include "tav_name_index.h"
#include "tav_report.h"
#include "tav_server_report.h"
#include "vhost_select.h"

namespace {

// What the report needs to know of the whole configuration before it shows
// any of it: where relative directories start once everything is read, and
// the name of the main server, which sections without one of their own
// answer to.
struct Outline {
  TavLCPString serverRoot;
  TavLCPString mainName;
};

uint32_t takeOutline(void* context, const TavApacheMainServer& main) {
  Outline* out = static_cast<Outline*>(context);
  return out->serverRoot.set(main.source->serverRoot(), -1) &&
                 out->mainName.set(main.name, -1)
             ? 0u
             : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

// The outline, read without a record: the report's own reading says what
// there is to say. One that cannot be read through is read again, to say
// why, once, before anything is shown.
uint32_t outline(const TavApacheConfig& config, Outline* out) {
  {
    TavRecordsMuted muted;
    if (tav_apache_read_main_server(config, takeOutline, out) == 0) return 0;
  }
  return tav_apache_read_main_server(config, takeOutline, out);
}

bool isImplied(const char* port) {
  return port[0] == 0 || strcmp(port, "80") == 0 || strcmp(port, "443") == 0;
}

// "answers to" lines for `name` (its first `length` characters) on
// `ports`, one for each way a request spells it; `note`, when given,
// follows each name.
bool reportNames(const char* name, size_t length, const TavPortSet& ports,
                 const char* note, TavOrigin origin) {
  TavLCPString text;
  const auto line = [&](const char* port) {
    if (!text.set(name, static_cast<int>(length)) ||
        (port != nullptr && (!text.append(":", 1) || !text.append(port, -1))))
      return false;
    tav_report_label("answers to");
    tav_report_text(text.getData());
    if (port == nullptr && ports.any()) fputs(", on every port", stdout);
    if (note != nullptr) fputs(note, stdout);
    tav_report_end(origin);
    return true;
  };
  if (ports.any()) return line(nullptr);
  bool bare = false;
  size_t at = 0;
  while (const char* port = ports.next(&at)) {
    if (!isImplied(port)) {
      if (!line(port)) return false;
    } else if (!bare) {
      bare = true;
      if (!line(nullptr)) return false;
    }
  }
  return true;
}

// "listens on" with the ports of a section's <VirtualHost> line.
void reportListening(const TavPortSet& listens) {
  tav_report_label("listens on");
  if (listens.any()) {
    fputs("every port", stdout);
  } else {
    size_t at = 0;
    const char* separator = "port ";
    for (const char* port; (port = listens.next(&at)) != nullptr;) {
      fputs(separator, stdout);
      tav_report_text(port);
      separator = ", ";
    }
  }
  tav_report_end();
}

// The aliases of one server, in the order Apache reads them, watched for
// those Apache never reaches: an alias whose URL prefix an earlier alias
// of the same server takes (Apache warns, AH00671, and maps such a path by
// the earlier one; a listing maps it by the longest).
class Overlaps {
 public:
  Overlaps() : earlier_(TavNameIndex::Case::kExact) {}

  // Notes the alias `prefix` (without its final "/") written at `origin`;
  // when an earlier one takes it, prints the warning or, past the first
  // kShown, counts it. False for want of memory.
  [[nodiscard]] bool note(const char* prefix, size_t length, TavOrigin origin) {
    // The earlier prefixes that take it: the whole of it, and each part of
    // it that ends before a "/" ("/" alone, written as "", takes all).
    for (size_t k = 0; k <= length; ++k) {
      if (k != length && prefix[k] != '/') continue;
      const uint32_t index = earlier_.find(prefix, k);
      if (index == TavNameIndex::kNone) continue;
      if (++found_ > kShown) return true;
      TavLCPString later;
      if (!later.set(prefix, static_cast<int>(length))) return false;
      tav_report_label("warning");
      fputs("Apache never reaches the alias ", stdout);
      tav_report_text(later.getData());
      fputs(": the earlier alias ", stdout);
      tav_report_text(texts_.data() + offsets_[index]);
      fputs(" takes its prefix", stdout);
      tav_report_end(origin);
      return true;
    }
    if (earlier_.find(prefix, length) != TavNameIndex::kNone) return true;
    const uint32_t index = static_cast<uint32_t>(offsets_.size());
    return offsets_.push(static_cast<uint32_t>(texts_.size())) &&
           texts_.appendText(prefix, length) &&
           earlier_.set(prefix, length, index) == 0;
  }
  // The line that ends the warnings: the rest counted, and what a listing
  // does with such a path.
  void finish() const {
    if (found_ == 0) return;
    if (found_ > kShown)
      printf("  (and %u more aliases Apache never reaches)\n", found_ - kShown);
    fputs(
        "  (Apache maps a URL path under both by the earlier alias; a "
        "listing maps it by the longest)\n",
        stdout);
  }

 private:
  static constexpr unsigned kShown = 10;
  TavNameIndex earlier_;
  TavByteBuffer texts_;
  TavRecordArray<uint32_t> offsets_;
  unsigned found_ = 0;
};

// The first section (by its number in file order) of some kind, and where
// it stands.
struct FirstSection {
  unsigned ordinal = 0;  // 0: none yet
  TavOrigin opened;
  void offer(unsigned number, TavOrigin at) {
    if (ordinal == 0) {
      ordinal = number;
      opened = at;
    }
  }
};
const FirstSection& earlier(const FirstSection& a, const FirstSection& b) {
  if (a.ordinal == 0) return b;
  if (b.ordinal == 0) return a;
  return a.ordinal < b.ordinal ? a : b;
}

// On a port sections listen on: the first section listening there, and
// the first that answers to the main server's name there.
struct PortServing {
  FirstSection listening;
  FirstSection answering;
};

// The report of every server, fed by the scan's sink.
class EveryServer {
 public:
  EveryServer(const Outline& outline, TavAliasTable* aliases)
      : outline_(outline),
        aliases_(aliases),
        ports_(TavNameIndex::Case::kExact) {}

  TavApacheSectionSink sink() {
    return {&EveryServer::section, this, &EveryServer::alias,
            &EveryServer::mainServer, nullptr};
  }
  bool mainSeen() const { return mainSeen_; }

 private:
  static constexpr unsigned kPortsShown = 64;

  static uint32_t section(void* self, const TavApacheSection& section) {
    return static_cast<EveryServer*>(self)->printSection(section);
  }
  static uint32_t alias(void* self, const TavLCPString* prefix,
                        const TavLCPString* directory, TavOrigin origin) {
    EveryServer* every = static_cast<EveryServer*>(self);
    // Outside the sections, in line order: the main server's.
    return TavAliasOrigins::noteAlias(&every->origins_, prefix, directory,
                                      origin) == 0 &&
                   every->mainOverlaps_.note(
                       prefix->getData(), static_cast<size_t>(prefix->getLen()),
                       origin)
               ? 0u
               : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
  }
  static uint32_t mainServer(void* self, const TavApacheMainServer& main) {
    return static_cast<EveryServer*>(self)->printMain(main);
  }

  // True when the section answers to the main server's name: by a name of
  // its own, or, having none, by inheriting it.
  bool answersMainName(const TavApacheSection& s) const {
    if (!s.named) return true;
    const char* main = outline_.mainName.getData();
    const size_t mainLength = static_cast<size_t>(outline_.mainName.getLen());
    for (size_t i = 0; i < s.itemCount; ++i) {
      const TavSectionItem& item = s.items[i];
      if (item.kind == TavSectionItem::kServerAlias &&
          tav_host_matches(s.text(item), item.length, main,
                           TavHostCase::kIgnoreAsciiCase)) {
        return true;
      }
    }
    const TavSectionItem* name = s.name();
    return name != nullptr &&
           tav_host_names_equal(s.text(*name), name->length, main, mainLength);
  }

  // Notes, for each port the section listens on, whether it is the first
  // there, and the first there that answers to the main server's name.
  uint32_t noteServing(const TavApacheSection& s) {
    const bool answers = answersMainName(s);
    const auto offer = [&](PortServing& p) {
      p.listening.offer(sections_, s.opened);
      if (answers) p.answering.offer(sections_, s.opened);
    };
    if (s.listens->any()) {
      offer(anyPort_);
      return 0;
    }
    size_t at = 0;
    while (const char* port = s.listens->next(&at)) {
      const size_t length = strlen(port);
      uint32_t index = ports_.find(port, length);
      if (index == TavNameIndex::kNone) {
        if (serving_.size() == kPortsShown) {
          ++portsNotShown_;
          continue;
        }
        index = static_cast<uint32_t>(serving_.size());
        if (!serving_.push(PortServing()) ||
            !portTexts_.push(static_cast<uint32_t>(portNames_.size())) ||
            !portNames_.appendText(port, length) ||
            ports_.set(port, length, index) != 0) {
          return TAV_MSG_NO_MEMORY;
        }
      }
      offer(serving_[index]);
    }
    return 0;
  }

  uint32_t printSection(const TavApacheSection& s) {
    ++sections_;
    fputs("\nvirtual host", stdout);
    tav_report_end(s.opened);
    reportListening(*s.listens);
    // The last name line decides the name; each ServerAlias name answers
    // too.
    const TavSectionItem* name = s.name();
    bool held = true;
    if (name == nullptr) {
      held = reportNames(outline_.mainName.getData(),
                         static_cast<size_t>(outline_.mainName.getLen()),
                         *s.ports, " (the main server's name)", {});
    } else {
      held = reportNames(s.text(*name), name->length, *s.ports, nullptr,
                         name->origin);
    }
    for (size_t i = 0; i < s.itemCount && held; ++i) {
      const TavSectionItem& item = s.items[i];
      if (item.kind == TavSectionItem::kServerAlias)
        held = reportNames(s.text(item), item.length, *s.ports, nullptr,
                           item.origin);
    }
    if (!held) return TAV_MSG_NO_MEMORY;
    TavLCPString directory;
    if (s.documentRoot[0] == 0) {
      tav_report_item("document root", "the main server's (below)");
    } else if (!tav_apache_resolve(outline_.serverRoot.getData(),
                                   s.documentRoot, strlen(s.documentRoot),
                                   &directory)) {
      return TAV_MSG_NO_MEMORY;
    } else {
      tav_report_item("document root", directory.getData(),
                      s.documentRootOrigin);
    }
    // Read by the parser the listing files them with.
    TavLCPString prefix;
    Overlaps overlaps;
    for (size_t i = 0; i < s.itemCount; ++i) {
      const TavSectionItem& item = s.items[i];
      TavApacheWord from;
      TavTextRange to;
      if (item.kind != TavSectionItem::kAlias ||
          !tav_parse_alias(s.text(item), &from, &to)) {
        continue;
      }
      if (!tav_alias_prefix(from, &prefix) ||
          !tav_apache_resolve(outline_.serverRoot.getData(), to.text, to.length,
                              &directory)) {
        return TAV_MSG_NO_MEMORY;
      }
      tav_report_mapping("alias", {&prefix, &directory, item.origin});
      if (!overlaps.note(prefix.getData(), static_cast<size_t>(prefix.getLen()),
                         item.origin))
        return TAV_MSG_NO_MEMORY;
    }
    overlaps.finish();
    return noteServing(s);
  }

  // True when a section listens on the main server's port (`port`; none:
  // 80 or 443), so that a section serves its name there.
  bool mainNameServed(const TavLCPString& port) const {
    if (anyPort_.listening.ordinal != 0) return true;
    const auto listened = [this](const char* p) {
      const uint32_t index = ports_.find(p, strlen(p));
      return index != TavNameIndex::kNone &&
             serving_[index].listening.ordinal != 0;
    };
    if (!isImplied(port.getData())) return listened(port.getData());
    return listened("80") || listened("443");
  }

  // Which section serves the main server's name on each port sections
  // listen on, in the order the ports were first seen; and whether the
  // main server answers anywhere.
  void printServing() const {
    for (size_t i = 0; i < serving_.size(); ++i) {
      const PortServing& p = serving_[i];
      const FirstSection& answering = earlier(p.answering, anyPort_.answering);
      const bool answers = answering.ordinal != 0;
      const FirstSection& first =
          answers ? answering : earlier(p.listening, anyPort_.listening);
      tav_report_label_with("on port", portNames_.data() + portTexts_[i]);
      fputs(answers ? "the virtual host that answers to it"
                    : "the first virtual host listening there",
            stdout);
      tav_report_end(first.opened);
    }
    if (portsNotShown_ != 0)
      printf("  (and %u more ports sections listen on)\n", portsNotShown_);
    if (anyPort_.listening.ordinal != 0) {
      const FirstSection& first = anyPort_.answering.ordinal != 0
                                      ? anyPort_.answering
                                      : anyPort_.listening;
      tav_report_label(serving_.size() != 0 ? "other ports" : "on every port");
      fputs(anyPort_.answering.ordinal != 0
                ? "the virtual host that answers to it"
                : "the first virtual host listening there",
            stdout);
      tav_report_end(first.opened);
      fputs(
          "  (a section listens on every port: the main server answers on "
          "none)\n",
          stdout);
    } else if (sections_ != 0) {
      fputs(
          "  (the main server answers only on ports no <VirtualHost> "
          "listens on)\n",
          stdout);
    }
  }

  uint32_t printMain(const TavApacheMainServer& main) {
    mainSeen_ = true;
    fputs("\nmain server (outside every <VirtualHost>)\n", stdout);
    TavLCPString port;
    TavLCPString spelled;
    if (!port.set(main.port, -1) ||
        !tav_spell_request(main.name, -1, port, &spelled)) {
      return TAV_MSG_NO_MEMORY;
    }
    // It answers to its name only where no section listens.
    const bool served = mainNameServed(port);
    tav_report_label(served ? "name" : "answers to");
    tav_report_text(spelled.getData());
    if (main.nameOrigin.file == nullptr)
      fputs(" (the machine's host name)", stdout);
    tav_report_end(main.nameOrigin);
    tav_report_label("document root");
    tav_report_text(main.documentRoot);
    if (main.documentRootBuiltIn) fputs(" (built-in)", stdout);
    tav_report_end(main.documentRootOrigin);
    printServing();
    uint32_t rc = tav_report_mappings(origins_.mappings(*aliases_), "alias");
    if (rc != 0) return rc;
    if (aliases_->size() != 0)
      fputs("  (these aliases apply to every server, after its own)\n", stdout);
    mainOverlaps_.finish();

    fputs("\nfiles read\n", stdout);
    const unsigned files = main.source->fileCount();
    for (unsigned i = 0; i < files; ++i) {
      fputs("  ", stdout);
      tav_report_file(main.source->fileName(i));
      tav_report_end();
    }
    printf("\n%u virtual host%s and the main server.\n", sections_,
           sections_ == 1 ? "" : "s");
    return 0;
  }

  const Outline& outline_;
  TavAliasTable* aliases_;
  TavAliasOrigins origins_;
  Overlaps mainOverlaps_;
  unsigned sections_ = 0;
  bool mainSeen_ = false;
  // Each port sections listen on: its text, by its number in serving_.
  TavNameIndex ports_;
  TavByteBuffer portNames_;
  TavRecordArray<uint32_t> portTexts_;
  TavRecordArray<PortServing> serving_;
  unsigned portsNotShown_ = 0;
  PortServing anyPort_;  // sections listening on every port
};

bool copyOrigin(TavOrigin origin, TavLCPString* file, unsigned* line) {
  *line = origin.line;
  return file->set(origin.file != nullptr ? origin.file : "", -1);
}

}  // namespace

uint32_t tav_apache_report_servers() {
  TavLCPString installDir;
  TavLCPString mainFile;
  uint32_t rc = tav_apache_find_config(&installDir, &mainFile);
  if (rc != 0) return rc;
  const TavApacheConfig config = {mainFile.getData(), installDir.getData()};
  Outline known;
  rc = outline(config, &known);
  if (rc != 0) return rc;

  fputs("Apache configuration ", stdout);
  tav_report_text(mainFile.getData());
  fputs("; files are named from ", stdout);
  tav_report_text(installDir.getData());
  fputs(".\n", stdout);
  tav_report_files_under(installDir.getData());
  TavAliasTable aliases;
  rc = aliases.init(kTavAliasBuckets, true);
  if (rc != 0) return rc;
  EveryServer every(known, &aliases);
  const TavApacheSectionSink sink = every.sink();
  TavLCPString documentRoot;
  rc = tav_apache_locate_server(config, nullptr, documentRoot, aliases, nullptr,
                                &sink);
  // With no name requested nothing is chosen: the scan has done its work
  // once it has shown the main server.
  tav_report_files_under(nullptr);
  if (rc == TAV_MSG_NOT_FOUND && every.mainSeen()) return 0;
  return rc;
}

TavApacheSectionSink TavApacheChoiceWatch::sink() {
  return {nullptr, this,
          [](void* self, const TavLCPString* prefix,
             const TavLCPString* directory, TavOrigin origin) {
            return TavAliasOrigins::noteAlias(
                static_cast<TavApacheChoiceWatch*>(self)->origins_, prefix,
                directory, origin);
          },
          nullptr, &TavApacheChoiceWatch::chosen};
}

uint32_t TavApacheChoiceWatch::chosen(void* self,
                                      const TavApacheChoice& choice) {
  TavApacheChoiceWatch* w = static_cast<TavApacheChoiceWatch*>(self);
  w->how_ = choice.how;
  w->answering_ = choice.answering;
  w->builtIn_ = choice.documentRootBuiltIn;
  return copyOrigin(choice.opened, &w->openedFile_, &w->openedLine_) &&
                 copyOrigin(choice.documentRootOrigin, &w->rootFile_,
                            &w->rootLine_)
             ? 0u
             : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

void TavApacheChoiceWatch::reportHeading(const char* requested) const {
  tav_report_quoted(requested);
  if (how_ == TavApacheChoice::kMainServer) {
    fputs(" selects the main server", stdout);
    tav_report_end();
    fputs("  (no <VirtualHost> listens on its port)\n", stdout);
    return;
  }
  fputs(" selects the virtual host", stdout);
  tav_report_end({openedFile_.getData(), openedLine_});
  switch (how_) {
    case TavApacheChoice::kOwnName:
      if (answering_ > 1)
        printf("  (%u sections answer to it: the first serves it)\n",
               answering_);
      break;
    case TavApacheChoice::kMainName:
      fputs(
          "  (it has no name of its own and answers to the main server's "
          "name)\n",
          stdout);
      break;
    case TavApacheChoice::kFirstOnPort:
      fputs(
          "  (no section answers to the main server's name on its port: the "
          "first listening there serves it)\n",
          stdout);
      break;
    case TavApacheChoice::kMainServer: break;
  }
}

TavOrigin TavApacheChoiceWatch::rootOrigin() const {
  if (rootFile_.getLen() == 0) return {};
  return {rootFile_.getData(), rootLine_};
}
