#include "apache_servers.h"

#include <stdio.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

#include "config_source.h"
#include "directive_parse.h"
#include "tav_report.h"
#include "tav_server_report.h"
#include "vhost_select.h"

namespace {

// Reads the configuration through: 0 with `out` set to its last
// ServerRoot, or the failure that ended the reading.
uint32_t readThrough(const TavApacheConfig& config, TavLCPString* out) {
  TavApacheConfigSource source;
  const uint32_t rc = source.open(config);
  if (rc != 0) return rc;
  while (source.next() != nullptr) {
  }
  if (source.status() != 0) return source.status();
  return out->set(source.serverRoot(), -1)
             ? 0u
             : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

// The last ServerRoot of the configuration, where relative directories
// start once it has all been read. The configuration is read through to
// its end without a record: the report's own reading says what there is to
// say. One that cannot be read through is read again, to say why, once,
// before anything is shown.
uint32_t finalServerRoot(const TavApacheConfig& config, TavLCPString* out) {
  {
    TavRecordsMuted muted;
    if (readThrough(config, out) == 0) return 0;
  }
  return readThrough(config, out);
}

// "answers to" with `name` as a request spells it with `port`.
bool reportName(const char* name, int length, const TavLCPString& port,
                TavOrigin origin) {
  TavLCPString spelled;
  if (!tav_spell_request(name, length, port, &spelled)) return false;
  tav_report_item("answers to", spelled.getData(), origin);
  return true;
}

// The report of every server, fed by the scan's sink.
class EveryServer {
 public:
  EveryServer(const char* serverRoot, TavAliasTable* aliases)
      : serverRoot_(serverRoot), aliases_(aliases) {}

  TavApacheSectionSink sink() {
    return {&EveryServer::section, this, &EveryServer::alias,
            &EveryServer::mainServer};
  }
  bool mainSeen() const { return mainSeen_; }

 private:
  static uint32_t section(void* self, const TavApacheSection& section) {
    return static_cast<EveryServer*>(self)->printSection(section);
  }
  static uint32_t alias(void* self, const TavLCPString* prefix,
                        const TavLCPString* directory, TavOrigin origin) {
    return TavAliasOrigins::noteAlias(
        &static_cast<EveryServer*>(self)->origins_, prefix, directory, origin);
  }
  static uint32_t mainServer(void* self, const TavApacheMainServer& main) {
    return static_cast<EveryServer*>(self)->printMain(main);
  }

  uint32_t printSection(const TavApacheSection& s) {
    ++sections_;
    fputs("\nvirtual host", stdout);
    tav_report_end(s.opened);
    TavLCPString port;
    if (!port.set(s.port, -1)) return TAV_MSG_NO_MEMORY;
    // The last name line decides the name; each ServerAlias name answers
    // too.
    const TavSectionItem* name = nullptr;
    for (size_t i = 0; i < s.itemCount; ++i) {
      const TavSectionItem& item = s.items[i];
      if (item.kind == TavSectionItem::kAddress ||
          item.kind == TavSectionItem::kServerName) {
        name = &item;
      }
    }
    if (name == nullptr) {
      tav_report_item("answers to", "no name: its address names no host");
    } else if (!reportName(s.text(*name), static_cast<int>(name->length), port,
                           name->origin)) {
      return TAV_MSG_NO_MEMORY;
    }
    for (size_t i = 0; i < s.itemCount; ++i) {
      const TavSectionItem& item = s.items[i];
      if (item.kind == TavSectionItem::kServerAlias &&
          !reportName(s.text(item), static_cast<int>(item.length), port,
                      item.origin)) {
        return TAV_MSG_NO_MEMORY;
      }
    }
    TavLCPString directory;
    if (s.documentRoot[0] == 0) {
      tav_report_item("document root", "the main server's (below)");
    } else if (!tav_apache_resolve(serverRoot_, s.documentRoot,
                                   strlen(s.documentRoot), &directory)) {
      return TAV_MSG_NO_MEMORY;
    } else {
      tav_report_item("document root", directory.getData(),
                      s.documentRootOrigin);
    }
    // Read by the parser the listing files them with.
    TavLCPString prefix;
    for (size_t i = 0; i < s.itemCount; ++i) {
      const TavSectionItem& item = s.items[i];
      TavApacheWord from;
      TavTextRange to;
      if (item.kind != TavSectionItem::kAlias ||
          !tav_parse_alias(s.text(item), &from, &to)) {
        continue;
      }
      if (!tav_alias_prefix(from, &prefix) ||
          !tav_apache_resolve(serverRoot_, to.text, to.length, &directory)) {
        return TAV_MSG_NO_MEMORY;
      }
      tav_report_mapping("alias", {&prefix, &directory, item.origin});
    }
    return 0;
  }

  uint32_t printMain(const TavApacheMainServer& main) {
    mainSeen_ = true;
    fputs("\nmain server (outside every <VirtualHost>)\n", stdout);
    TavLCPString port;
    if (!port.set(main.port, -1)) return TAV_MSG_NO_MEMORY;
    if (main.nameOrigin.file == nullptr) {
      tav_report_label("answers to");
      tav_report_text(main.name);
      fputs(" (the machine's host name)", stdout);
      tav_report_end();
    } else if (!reportName(main.name, -1, port, main.nameOrigin)) {
      return TAV_MSG_NO_MEMORY;
    }
    tav_report_item("document root",
                    main.documentRoot[0] != 0 ? main.documentRoot : "none",
                    main.documentRootOrigin);
    uint32_t rc = tav_report_mappings(origins_.mappings(*aliases_), "alias");
    if (rc != 0) return rc;
    if (aliases_->size() != 0)
      fputs("  (these aliases apply to every server)\n", stdout);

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

  const char* serverRoot_;
  TavAliasTable* aliases_;
  TavAliasOrigins origins_;
  unsigned sections_ = 0;
  bool mainSeen_ = false;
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
  TavLCPString serverRoot;
  rc = finalServerRoot(config, &serverRoot);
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
  EveryServer every(serverRoot.getData(), &aliases);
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
  return {&TavApacheChoiceWatch::section, this,
          [](void* self, const TavLCPString* prefix,
             const TavLCPString* directory, TavOrigin origin) {
            return TavAliasOrigins::noteAlias(
                static_cast<TavApacheChoiceWatch*>(self)->origins_, prefix,
                directory, origin);
          },
          &TavApacheChoiceWatch::mainServer};
}

uint32_t TavApacheChoiceWatch::section(void* self,
                                       const TavApacheSection& section) {
  TavApacheChoiceWatch* w = static_cast<TavApacheChoiceWatch*>(self);
  if (!section.matched) return 0;
  ++w->matched_;
  const TavOrigin root =
      section.documentRoot[0] != 0 ? section.documentRootOrigin : TavOrigin();
  return copyOrigin(section.opened, &w->openedFile_, &w->openedLine_) &&
                 copyOrigin(root, &w->rootFile_, &w->rootLine_)
             ? 0u
             : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

uint32_t TavApacheChoiceWatch::mainServer(void* self,
                                          const TavApacheMainServer& main) {
  TavApacheChoiceWatch* w = static_cast<TavApacheChoiceWatch*>(self);
  return copyOrigin(main.documentRootOrigin, &w->mainRootFile_,
                    &w->mainRootLine_)
             ? 0u
             : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

void TavApacheChoiceWatch::reportHeading(const char* requested) const {
  tav_report_quoted(requested);
  if (matched_ == 0) {
    fputs(" selects the main server", stdout);
    tav_report_end();
    return;
  }
  fputs(" selects the virtual host", stdout);
  tav_report_end({openedFile_.getData(), openedLine_});
  if (matched_ > 1) {
    printf(
        "  (%u sections answer to it: the last gives the document root, "
        "each gives its aliases)\n",
        matched_);
  }
}

TavOrigin TavApacheChoiceWatch::rootOrigin() const {
  const TavLCPString& file =
      matched_ != 0 && rootFile_.getLen() != 0 ? rootFile_ : mainRootFile_;
  const unsigned line =
      matched_ != 0 && rootFile_.getLen() != 0 ? rootLine_ : mainRootLine_;
  if (file.getLen() == 0) return {};
  return {file.getData(), line};
}
