// The reports of --servers for tav_apache_ls, made from what the listing's
// own scan of the configuration hands its sink (config_discovery.h).
#ifndef PROXY_ADMINSVC_APACHE_APACHE_SERVERS_H
#define PROXY_ADMINSVC_APACHE_APACHE_SERVERS_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "alias_mapping.h"
#include "config_discovery.h"

// Prints, on standard output, every <VirtualHost> section in the order it
// closes (the ports it listens on, the names it answers to as a request
// spells them, the main server's name for one without a name of its own,
// its document root, its aliases, each with its file and line, and a
// warning for an alias Apache never reaches because an earlier one of the
// same server takes its prefix), then the main server (its name, document
// root, which section serves its name on each port sections listen on, and
// the aliases outside the sections, which apply to every server) and the
// files read. Relative directories are shown resolved against the
// configuration's last ServerRoot, as a listing resolves them: the
// configuration is read once, silently, to learn it and the main server's
// name, and once more for the report. 0; the failure of finding or opening
// the configuration (reported); TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_apache_report_servers();

// Watches the scan of a listing for the server a name selects: which
// server serves the name and why, where its document root was written,
// and (through `origins`) where each alias filed for the listing was
// written.
class TavApacheChoiceWatch {
 public:
  explicit TavApacheChoiceWatch(TavAliasOrigins* origins) : origins_(origins) {}
  TavApacheChoiceWatch(const TavApacheChoiceWatch&) = delete;
  TavApacheChoiceWatch& operator=(const TavApacheChoiceWatch&) = delete;

  TavApacheSectionSink sink();

  // Once the scan has chosen: `"NAME" selects ...`, the section (or the
  // main server), and why that one.
  void reportHeading(const char* requested) const;
  // Where the chosen server's document root was written (none: built in),
  // and the note that goes with a built-in one.
  TavOrigin rootOrigin() const;
  const char* rootNote() const { return builtIn_ ? "built-in" : nullptr; }

 private:
  static uint32_t chosen(void* self, const TavApacheChoice& choice);

  TavAliasOrigins* origins_;
  TavApacheChoice::How how_ = TavApacheChoice::kMainServer;
  unsigned answering_ = 0;
  TavLCPString openedFile_;
  unsigned openedLine_ = 0;
  TavLCPString rootFile_;  // empty: no line gave it
  unsigned rootLine_ = 0;
  bool builtIn_ = false;
};

#endif  // PROXY_ADMINSVC_APACHE_APACHE_SERVERS_H
