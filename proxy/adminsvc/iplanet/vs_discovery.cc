#include "vs_discovery.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_dir.h>
#include <kztav/tav_file.h>

#include "server_xml_v6.h"
#include "server_xml_v7.h"
#include "tav_install_dir.h"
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
// when the file is there but cannot be read (a FIFO, a directory, no
// permission): that is reported, and the walk goes on.
FILE* openServerXml(const char* path) {
  int error = 0;
  const int fd = tav_open_config_file(path, &error);
  FILE* file = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (fd >= 0 && file == nullptr) {
    error = errno;
    close(fd);
  }
  if (file == nullptr && error != ENOENT && error != ENOTDIR) {
    TAV_REPORT(TavMessageGroup::kConfiguration, "%s%s", TAV_MSG_CONFIG_OPEN,
               path, tav_open_error_text(error));
  }
  return file;
}

// "https-a (6.x), https-b (version 7), ..." for the message of a server
// that no instance defines; an install directory of very many instances
// is named in part, so that the message stays a line.
class InstancesRead {
 public:
  [[nodiscard]] bool add(const char* entry, const char* what) {
    if (++count_ > kNamed) return true;
    return (text_.getLen() == 0 || text_.append(", ")) &&
           text_.append(entry) && text_.append(" (") && text_.append(what) &&
           text_.append(")");
  }
  [[nodiscard]] bool finish() {
    if (count_ == 0) return text_.set("none");
    if (count_ <= kNamed) return true;
    char more[48];
    snprintf(more, sizeof more, " and %u more", count_ - kNamed);
    return text_.append(more);
  }
  const char* text() const { return text_.getData(); }

 private:
  static constexpr unsigned kNamed = 20;
  TavLCPString text_;
  unsigned count_ = 0;
};

const char* describe(const Layout& layout, TavServerXmlVerdict verdict) {
  switch (verdict) {
    case TavServerXmlVerdict::kRead: return layout.name;
    case TavServerXmlVerdict::kMalformed: return "not well-formed";
    case TavServerXmlVerdict::kUnknown:
    case TavServerXmlVerdict::kDeclined: break;
  }
  return "layout unknown";
}

}  // namespace

TavVsVisitor TavVsSelection::visitor() {
  return {wanted_, &TavVsSelection::consider, &TavVsSelection::take, this};
}

bool TavVsSelection::consider(void* self, const TavVirtualServer& server) {
  TavVsSelection* s = static_cast<TavVsSelection*>(self);
  // A host match is of use only while no instance has given one: the
  // first in walk order wins among them.
  if (server.match == TavVsMatch::kNone ||
      (server.match == TavVsMatch::kHost && s->hosted_)) {
    return false;
  }
  // Within a file: a name beats a host, and the first of each kind wins.
  if (server.match <= s->fileBest_) return false;
  s->fileBest_ = server.match;
  return true;
}

uint32_t TavVsSelection::take(void* self, const TavVirtualServer& server,
                              bool* stop) {
  TavVsSelection* s = static_cast<TavVsSelection*>(self);
  if (server.match == TavVsMatch::kName) {
    // The requested server, but in a 6.x class without an object file:
    // it does not qualify, and the walk goes on.
    *stop = true;
    if (server.objectFile[0] == 0) return 0;
    s->named_ = true;
  } else if (server.match == TavVsMatch::kHost && !s->hosted_ && !s->named_) {
    s->hosted_ = true;
  } else {
    return 0;
  }
  if (!s->documentRoot_.set(server.documentRoot) ||
      !s->objectFile_.set(server.objectFile)) {
    return TAV_MSG_NO_MEMORY;
  }
  return 0;
}

uint32_t tav_locate_config_details(const char* server_name,
                                   TavLCPString* object_file,
                                   TavLCPString* document_root) {
  TavLCPString installDir;
  uint32_t rc = tav_load_install_directory(&installDir);
  if (rc != 0) return rc;

  TavDir* dir = nullptr;
  uint32_t status = tav_opendir(installDir.getData(), &dir);
  if (status != 0 || dir == nullptr) {
    char text[KZ_ERROR_TEXT_MAX];  // every catalogue text fits
    kz_error_inq_text(status, text, nullptr);
    TAV_REPORT(TavMessageGroup::kConfiguration, "%s%s%x", TAV_MSG_DIR_OPEN,
               installDir.getData(), text, status);
    return TAV_MSG_NOT_FOUND;
  }

  TavVsSelection selection(server_name);
  const TavVsVisitor visitor = selection.visitor();
  InstancesRead read;
  TavLCPString configDir;
  TavLCPString path;
  const char* entry;
  while (rc == 0 && !selection.settled() &&
         (entry = tav_readdir(dir)) != nullptr) {
    if (!configDir.set(installDir) || !configDir.append("/") ||
        !configDir.append(entry) || !configDir.append("/config") ||
        !path.set(configDir) || !path.append("/server.xml")) {
      rc = TAV_MSG_NO_MEMORY;
      break;
    }
    FILE* file = openServerXml(path.getData());
    if (file == nullptr) continue;
    const TavServerXml serverXml = {path.getData(), configDir.getData(), file};
    TavServerXmlVerdict verdict = TavServerXmlVerdict::kDeclined;
    const Layout* layout = kLayouts;
    for (; rc == 0; ++layout) {
      // Each file starts afresh: one that does not define the wanted
      // server leaves nothing (object file, document roots) to the next.
      selection.beginFile();
      rc = layout->read(serverXml, visitor, &verdict);
      if (verdict != TavServerXmlVerdict::kDeclined || layout == lastLayout)
        break;
      rewind(file);
    }
    fclose(file);
    if (rc == 0 && !read.add(entry, describe(*layout, verdict)))
      rc = TAV_MSG_NO_MEMORY;
  }
  tav_closedir(dir);
  if (rc != 0) return rc;

  if (!selection.found() || selection.documentRoot().getLen() == 0) {
    if (!read.finish()) return TAV_MSG_NO_MEMORY;
    TAV_REPORT(TavMessageGroup::kConfiguration, "%s%s%s", TAV_MSG_NO_VSERVER,
               server_name, installDir.getData(), read.text());
    return TAV_MSG_NOT_FOUND;
  }
  if (!object_file->set(selection.objectFile()) ||
      !document_root->set(selection.documentRoot())) {
    return TAV_MSG_NO_MEMORY;
  }
  return 0;
}
