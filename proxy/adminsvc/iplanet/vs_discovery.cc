#include "vs_discovery.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_dir.h>
#include <kztav/tav_file.h>

#include "object_file.h"
#include "server_xml_v6.h"
#include "server_xml_v7.h"
#include "tav_install_dir.h"
#include "tav_line_reader.h"
#include "tav_report.h"

namespace {

// The layouts of server.xml, asked in this order: a reader that sees that
// a file is not of its layout declines it, and the next one reads it from
// the start. The last one reads any file. A new layout is a reader of its
// own and one line here.
struct Layout {
  const char* name;  // names the layout in messages
  TavServerXmlReader read;
};
const Layout kLayouts[] = {
    {"version 7", tav_v7_read},
    {"6.x", tav_v6_read},
};
const Layout* const lastLayout =
    &kLayouts[sizeof kLayouts / sizeof kLayouts[0] - 1];

// Every instance's server.xml is opened here, whatever its layout, the way
// every configuration file is (tav_open_config_file: regular files only,
// never blocking), and each reader reads the stream it is handed. Null when
// the entry has no such file: it is no instance, and needs no message; or
// when the file is there but cannot be opened: that is reported, and the
// walk goes on when the failure is the file's own (a FIFO, a directory, no
// permission), else the run fails with *rc set (tav_line_reader.h).
FILE* openServerXml(const char* path, uint32_t* rc) {
  int error = 0;
  FILE* file = tav_fopen_config_file(path, &error);
  if (file == nullptr && error != ENOENT && error != ENOTDIR) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN, path,
               tav_open_error_text(error));
    if (tav_file_failure_is_own(error)) {
      tav_note_unread_file(path, tav_open_error_text(error));
    } else {
      *rc = tav_file_failure_result(error);
    }
  }
  return file;
}

// What a file that could not be read whole may define, as far as its text
// tells: the requested name (or a reference that could spell it), a host.
// 0, or TAV_MSG_NO_MEMORY.
uint32_t judgeUnread(FILE* file, const char* wanted,
                     TavServerXmlVerdict verdict, TavInstance* instance) {
  instance->mayName = instance->mayHost = true;
  instance->unread = verdict == TavServerXmlVerdict::kMalformed
                         ? "is not well-formed XML"
                         : "cannot be read whole";
  if (verdict != TavServerXmlVerdict::kMalformed) return 0;
  const char* const texts[] = {wanted, "&#", "<!ENTITY", "<host"};
  bool found[4];
  rewind(file);
  const uint32_t rc = tav_server_xml_holds(file, texts, 4, found);
  // A file that cannot be read again rules out nothing.
  if (rc != 0) return rc == TAV_MSG_NO_MEMORY ? rc : 0;
  instance->mayName = found[0] || found[1] || found[2];
  instance->mayHost = found[3] || found[2];
  return 0;
}

const char* describe(const Layout& layout, TavServerXmlVerdict verdict) {
  switch (verdict) {
    case TavServerXmlVerdict::kRead: return layout.name;
    case TavServerXmlVerdict::kMalformed: return "not well-formed";
    case TavServerXmlVerdict::kUnreadable: return "cannot be read";
    case TavServerXmlVerdict::kUnknown:
    case TavServerXmlVerdict::kDeclined: break;
  }
  return "layout unknown";
}

// The length of a host list (see TavVirtualServer), its last NUL aside.
size_t hostListLength(const char* hosts) {
  const char* p = hosts;
  while (*p != 0) p += strlen(p) + 1;
  return static_cast<size_t>(p - hosts);
}

}  // namespace

uint32_t tav_walk_instances(const char* installDir, const TavVsVisitor& visitor,
                            const TavInstanceHooks& hooks) {
  TavDir* dir = nullptr;
  // Not opened from the working directory: it cannot be opened, then why.
  const bool relative = tav_install_dir_is_relative(installDir);
  const uint32_t status = relative ? static_cast<uint32_t>(TAV_MSG_DIR_FAILED)
                                   : tav_opendir(installDir, &dir);
  if (status != 0 || dir == nullptr) {
    char text[KZ_ERROR_TEXT_MAX];  // every catalogue text fits
    kz_error_inq_text(status, text, nullptr);
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_DIR_OPEN, installDir,
               text, status);
    if (relative) return tav_refuse_relative_install_dir(installDir);
    return tav_dir_failure_result(status);
  }

  uint32_t rc = 0;
  bool stop = false;
  TavLCPString configDir;
  TavLCPString path;
  const char* entry;
  while (rc == 0 && !stop && (entry = tav_readdir(dir)) != nullptr) {
    if (!configDir.set(installDir, -1) || !configDir.append("/", 1) ||
        !configDir.append(entry, -1) || !configDir.append("/config", -1) ||
        !path.set(configDir) || !path.append("/server.xml", -1)) {
      rc = TAV_MSG_NO_MEMORY;
      break;
    }
    FILE* file = openServerXml(path.getData(), &rc);
    if (file == nullptr) continue;
    const TavServerXml serverXml = {path.getData(), configDir.getData(), file};
    TavInstance instance = {entry, path.getData(), nullptr};
    TavServerXmlVerdict verdict = TavServerXmlVerdict::kDeclined;
    const Layout* layout = kLayouts;
    for (; rc == 0; ++layout) {
      instance.layout = layout->name;
      hooks.reading(hooks.context, instance);
      rc = layout->read(serverXml, visitor, &verdict);
      if (verdict != TavServerXmlVerdict::kDeclined || layout == lastLayout)
        break;
      rewind(file);
    }
    if (rc == 0 && visitor.wanted != nullptr &&
        (verdict == TavServerXmlVerdict::kMalformed ||
         verdict == TavServerXmlVerdict::kUnreadable))
      rc = judgeUnread(file, visitor.wanted, verdict, &instance);
    fclose(file);
    if (rc != 0) break;
    instance.layout = describe(*layout, verdict);
    rc = hooks.read(hooks.context, instance, &stop);
  }
  tav_closedir(dir);
  return rc;
}

TavVsVisitor TavVsSelection::visitor() {
  return {wanted_, &TavVsSelection::consider, &TavVsSelection::take, this};
}

TavInstanceHooks TavVsSelection::hooks() {
  return {&TavVsSelection::reading, &TavVsSelection::read, this};
}

void TavVsSelection::reading(void* self, const TavInstance& instance) {
  TavVsSelection* s = static_cast<TavVsSelection*>(self);
  // Each file starts afresh: one that does not define the wanted server
  // leaves nothing (object file, document roots) to the next.
  s->beginFile();
  s->current_ = &instance;
}

uint32_t TavVsSelection::read(void* self, const TavInstance& instance,
                              bool* stop) {
  TavVsSelection* s = static_cast<TavVsSelection*>(self);
  s->current_ = nullptr;
  s->instancesRead_.add(instance.entry, -1, instance.layout);
  if ((instance.mayName && s->mayName_.getLen() == 0 &&
       (!s->mayName_.set(instance.path) ||
        !s->mayNameBecause_.set(instance.unread))) ||
      (instance.mayHost && s->mayHost_.getLen() == 0 &&
       (!s->mayHost_.set(instance.path) ||
        !s->mayHostBecause_.set(instance.unread)))) {
    return TAV_MSG_NO_MEMORY;
  }
  *stop = s->settled();
  return 0;
}

bool TavVsSelection::consider(void* self, const TavVirtualServer& server) {
  TavVsSelection* s = static_cast<TavVsSelection*>(self);
  // Named for a message should no server answer; a name past the first
  // few is only counted.
  if (server.name[0] != 0) s->serversSeen_.add(server.name);
  if (server.match == TavVsMatch::kNone) return false;
  if (server.disabled) {
    // Not served: it answers nothing, but may be why nothing answers.
    if (s->noteUnusable(server, "it is disabled") != 0)
      s->unusable_ = nullptr;  // the record will do without it
    return false;
  }
  // What an earlier file gave, or this file gave first, is kept unless
  // this one answers better: a name beats an exact host beats a pattern.
  if (server.match <= s->chosen_ || server.match <= s->fileBest_) return false;
  s->fileBest_ = server.match;
  return true;
}

uint32_t TavVsSelection::take(void* self, const TavVirtualServer& server,
                              bool* stop) {
  TavVsSelection* s = static_cast<TavVsSelection*>(self);
  if (server.match <= s->chosen_) return 0;
  if (server.match == TavVsMatch::kName) {
    // Read no further in this file.
    *stop = true;
    // The requested server, but in a 6.x class without an object file:
    // it does not qualify, and the walk goes on.
    if (server.objectFile[0] == 0)
      return s->noteUnusable(server, "its class names no object file");
  }
  const uint32_t rc = s->keep(server);
  if (rc == 0) s->chosen_ = server.match;
  return rc;
}

uint32_t TavVsSelection::noteUnusable(const TavVirtualServer& server,
                                      const char* why) {
  if (unusable_ != nullptr || found()) return 0;
  unusable_ = why;
  if (!name_.set(server.name, -1) ||
      !definedIn_.set(server.origin.file != nullptr ? server.origin.file : "",
                      -1))
    return TAV_MSG_NO_MEMORY;
  line_ = server.origin.line;
  return 0;
}

// What is known of `server`, kept: the chosen one's.
uint32_t TavVsSelection::keep(const TavVirtualServer& server) {
  const char* hosts = server.hosts != nullptr ? server.hosts : "";
  variables_.clear();
  if (!documentRoot_.set(server.documentRoot, -1) ||
      !rootFile_.set(
          server.rootOrigin.file != nullptr ? server.rootOrigin.file : "",
          -1) ||
      !objectFile_.set(server.objectFile, -1) || !name_.set(server.name, -1) ||
      !hosts_.set(hosts, static_cast<int>(hostListLength(hosts))) ||
      !definedIn_.set(server.origin.file != nullptr ? server.origin.file : "",
                      -1) ||
      !configDir_.set(server.configDir != nullptr ? server.configDir : "",
                      -1) ||
      !defaultObject_.set(
          server.defaultObject != nullptr ? server.defaultObject : "default",
          -1) ||
      (current_ != nullptr && (!instance_.set(current_->entry, -1) ||
                               !layout_.set(current_->layout, -1)))) {
    return TAV_MSG_NO_MEMORY;
  }
  if (server.variables != nullptr) {
    const uint32_t rc = variables_.absorb(*server.variables);
    if (rc != 0) return rc;
  }
  syntax_ = server.syntax;
  rootLine_ = server.rootOrigin.line;
  line_ = server.origin.line;
  return 0;
}

TavObjectFile TavVsSelection::objectFileReading(const char* serverName) const {
  TavObjectFile file = {serverName, objectFile_.getData()};
  file.configDir = configDir_.getLen() != 0 ? configDir_.getData() : nullptr;
  file.defaultObject = defaultObject_.getData();
  file.variables = &variables_;
  file.syntax = syntax_;
  return file;
}

const char* TavVsSelection::inDoubt() const {
  if (!found()) return nullptr;
  if (mayName_.getLen() != 0) return mayName_.getData();
  if (!settled() && mayHost_.getLen() != 0) return mayHost_.getData();
  return nullptr;
}

const char* TavVsSelection::inDoubtBecause() const {
  return mayName_.getLen() != 0 ? mayNameBecause_.getData()
                                : mayHostBecause_.getData();
}

namespace {

// Nothing answers the name; and why, when a server of that name cannot be
// used.
uint32_t reportNotChosen(TavVsSelection* selection, const char* serverName,
                         const char* installDir, const char* unreadText,
                         const char* unusable) {
  const char* instances = selection->instancesRead().text();
  const char* servers = selection->serversSeen().text();
  if (instances == nullptr || servers == nullptr) return TAV_MSG_NO_MEMORY;
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_NO_VSERVER, serverName,
             installDir, unreadText, instances, servers);
  if (unusable != nullptr) {
    selection->refuse(unusable);
    const TavOrigin where = selection->origin();
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_VS_UNUSABLE,
               selection->name(), where.file, static_cast<int>(where.line),
               unusable);
  }
  return TAV_MSG_NOT_FOUND;
}

}  // namespace

uint32_t tav_choose_virtual_server(TavVsSelection* selection,
                                   const char* serverName) {
  uint32_t rc = tav_load_install_directory(&selection->installDir_);
  if (rc != 0) return rc;
  const char* installDir = selection->installDir_.getData();
  {
    // The server.xml files passed over, for the record should no server
    // answer (here, or for want of a document root afterwards).
    TavUnreadFiles unread;
    rc = tav_walk_instances(installDir, selection->visitor(),
                            selection->hooks());
    if (rc != 0) return rc;
    const char* text = unread.text();
    if (text == nullptr || !selection->unread_.set(text))
      return TAV_MSG_NO_MEMORY;
  }
  if (!selection->found())
    return reportNotChosen(selection, serverName, installDir,
                           selection->unread_.getData(), selection->unusable());
  const char* unread = selection->inDoubt();
  if (unread != nullptr) {
    const TavOrigin where = selection->origin();
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_VS_IN_DOUBT, serverName,
               selection->name(), where.file, static_cast<int>(where.line),
               unread, selection->inDoubtBecause());
    return TAV_MSG_NOT_FOUND;
  }
  return 0;
}

uint32_t tav_choose_document_root(TavVsSelection* selection,
                                  const char* serverName) {
  const TavObjectFile file = selection->objectFileReading(serverName);
  TavLCPString root;
  long line = 0;
  const uint32_t rc = tav_object_file_root(file, kTavEveryLine, &root, &line);
  if (rc != 0) return rc;
  if (root.getLen() != 0) {
    if (!selection->documentRoot_.set(root) ||
        !selection->rootFile_.set(selection->objectFile_))
      return TAV_MSG_NO_MEMORY;
    selection->rootLine_ = static_cast<unsigned>(line);
    return 0;
  }
  if (selection->documentRoot_.getLen() != 0) return 0;
  return reportNotChosen(
      selection, serverName, selection->installDir_.getData(),
      selection->unread_.getData(), "it has no document root");
}
