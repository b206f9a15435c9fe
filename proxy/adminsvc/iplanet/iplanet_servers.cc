#include "iplanet_servers.h"

#include <stdio.h>
#include <string.h>

#include <kzsvc/tav_messages.h>
#include <quorvel/tav_string.h>

#include "object_file.h"
#include "tav_install_dir.h"
#include "tav_line_reader.h"
#include "tav_report.h"
#include "tav_server_report.h"
#include "vs_discovery.h"

namespace {

// The visitor of the walk that wants every server, and its hooks.
class EveryServer {
 public:
  TavVsVisitor visitor() {
    TavVsVisitor v = {nullptr, &EveryServer::consider, &EveryServer::take,
                      this};
    v.every = true;
    return v;
  }
  TavInstanceHooks hooks() {
    return {&EveryServer::reading, &EveryServer::read, this};
  }
  unsigned servers() const { return servers_; }
  unsigned instances() const { return instances_; }

 private:
  static bool consider(void*, const TavVirtualServer&) { return true; }

  static uint32_t take(void* self, const TavVirtualServer& server,
                       bool* /*stop*/) {
    return static_cast<EveryServer*>(self)->print(server);
  }

  static void reading(void* self, const TavInstance& instance) {
    static_cast<EveryServer*>(self)->current_ = &instance;
  }

  static uint32_t read(void* self, const TavInstance& instance,
                       bool* /*stop*/) {
    EveryServer* e = static_cast<EveryServer*>(self);
    ++e->instances_;
    if (!e->headed_) {
      e->heading(instance);
      fputs("  no virtual server\n", stdout);
    }
    e->headed_ = false;
    e->current_ = nullptr;
    return 0;
  }

  void heading(const TavInstance& instance) {
    fputs("\ninstance ", stdout);
    tav_report_text(instance.entry);
    fputs(" (", stdout);
    tav_report_text(instance.layout);
    fputs(")", stdout);
    tav_report_end({instance.path, 0});
    headed_ = true;
  }

  uint32_t print(const TavVirtualServer& server) {
    if (!headed_ && current_ != nullptr) heading(*current_);
    ++servers_;
    fputs("  virtual server ", stdout);
    tav_report_quoted(server.name);
    tav_report_end(server.origin);
    tav_iplanet_report_hosts(server.hosts, 2);
    tav_report_item("document root",
                    server.documentRoot[0] != 0 ? server.documentRoot : "none",
                    {}, 2);
    if (server.objectFile[0] == 0) {
      tav_report_item("object file", "none: its class names none", {}, 2);
      return 0;
    }
    // Servers of one class share an object file: its prefixes are shown
    // once.
    tav_report_label("object file", 2);
    tav_report_file(server.objectFile);
    if (lastObjectFile_.compare(server.objectFile) == 0) {
      fputs(" (its prefixes are shown above)\n", stdout);
      return 0;
    }
    tav_report_end();
    if (!lastObjectFile_.set(server.objectFile, -1)) return TAV_MSG_NO_MEMORY;
    TavObjectFile objectFile = {server.name, server.objectFile};
    const uint32_t rc =
        tav_report_mappings(tav_object_file_mappings(&objectFile), "prefix", 2);
    if (rc == TAV_MSG_NOT_FOUND) {
      // The walk has said why; the other servers are still worth showing.
      tav_report_item("", "(cannot be read)", {}, 2);
      return 0;
    }
    return rc;
  }

  const TavInstance* current_ = nullptr;
  bool headed_ = false;
  unsigned servers_ = 0;
  unsigned instances_ = 0;
  TavLCPString lastObjectFile_;
};

}  // namespace

void tav_iplanet_report_hosts(const char* hosts, int depth) {
  if (hosts == nullptr || hosts[0] == 0) return;
  tav_report_label("hosts", depth);
  for (const char* host = hosts; *host != 0; host += strlen(host) + 1) {
    if (host != hosts) fputs(", ", stdout);
    tav_report_text(host);
  }
  tav_report_end();
}

uint32_t tav_iplanet_report_servers() {
  TavLCPString installDir;
  uint32_t rc = tav_load_install_directory(&installDir);
  if (rc != 0) return rc;
  fputs("iPlanet server instances under ", stdout);
  tav_report_text(installDir.getData());
  fputs("; files are named from there.\n", stdout);
  tav_report_files_under(installDir.getData());
  EveryServer every;
  TavUnreadFiles unread;  // for the record, should no instance be read
  rc = tav_walk_instances(installDir.getData(), every.visitor(), every.hooks());
  tav_report_files_under(nullptr);
  if (rc != 0) return rc;
  if (every.instances() == 0) {
    // Most often install-dir names the wrong directory: a report of
    // nothing would look like a success.
    const char* unreadText = unread.text();
    if (unreadText == nullptr) return TAV_MSG_NO_MEMORY;
    fputs("\nNo server instance was found.\n", stdout);
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_NO_INSTANCE,
               installDir.getData(), unreadText);
    return TAV_MSG_NOT_FOUND;
  }
  printf("\n%u virtual server%s in %u instance%s.\n", every.servers(),
         every.servers() == 1 ? "" : "s", every.instances(),
         every.instances() == 1 ? "" : "s");
  return 0;
}
