// The reports of --servers for tav_apache_ls, made from what the listing's
// own scan of the configuration hands its sink (config_discovery.h).
#ifndef PROXY_ADMINSVC_APACHE_APACHE_SERVERS_H
#define PROXY_ADMINSVC_APACHE_APACHE_SERVERS_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "alias_mapping.h"
#include "config_discovery.h"

// Prints, on standard output, every <VirtualHost> section in the order it
// closes (the names it answers to as a request spells them, its document
// root, its aliases, each with its file and line), then the main server
// (its name, document root and the aliases outside the sections, which
// apply to every server) and the files read. Relative directories are
// shown resolved against the configuration's last ServerRoot, as a listing
// resolves them: the configuration is read once, silently, to learn it,
// and once more for the report. 0; the failure of finding or opening the
// configuration (reported); TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_apache_report_servers();

// Watches the scan of a listing for the server a name selects: which
// sections match (the last decides the document root), where the document
// root was written, and (through `origins`) where each alias filed for the
// listing was written.
class TavApacheChoiceWatch {
 public:
  explicit TavApacheChoiceWatch(TavAliasOrigins* origins) : origins_(origins) {}
  TavApacheChoiceWatch(const TavApacheChoiceWatch&) = delete;
  TavApacheChoiceWatch& operator=(const TavApacheChoiceWatch&) = delete;

  TavApacheSectionSink sink();

  // Once the scan has chosen: `"NAME" selects ...`, the section (or the
  // main server) and how many sections matched.
  void reportHeading(const char* requested) const;
  // Once the scan has failed: the heading and why the server chosen
  // cannot be used (it has no document root), or that none is chosen, as
  // the records of the failure say.
  void reportFailure(const char* requested) const;
  // Where the chosen server's document root was written.
  TavOrigin rootOrigin() const;

 private:
  static uint32_t section(void* self, const TavApacheSection& section);
  static uint32_t mainServer(void* self, const TavApacheMainServer& main);

  TavAliasOrigins* origins_;
  unsigned matched_ = 0;
  bool rootless_ = false;  // the server chosen has no document root
  // Of the last matching section.
  TavLCPString openedFile_;
  unsigned openedLine_ = 0;
  TavLCPString rootFile_;  // empty: it has no DocumentRoot
  unsigned rootLine_ = 0;
  // Of the main server.
  TavLCPString mainRootFile_;
  unsigned mainRootLine_ = 0;
};

#endif  // PROXY_ADMINSVC_APACHE_APACHE_SERVERS_H
