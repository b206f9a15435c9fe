// The configuration reader of tav_apache_ls (see tav_tool.h): the server
// of httpd.conf that a request names, as the listing needs it, and the
// reports of --servers.
#ifndef PROXY_ADMINSVC_APACHE_APACHE_READER_H
#define PROXY_ADMINSVC_APACHE_APACHE_READER_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "alias_mapping.h"
#include "config_discovery.h"
#include "tav_web_space.h"

class TavApacheReader {
 public:
  // The alias table (kTavAliasBuckets buckets, owning its strings), then
  // tav_apache_locate_config_details. 0, or the code it failed with.
  [[nodiscard]] uint32_t read(const char* requested);
  // tav_apache_web_space of the server read.
  TavWebSpace webSpace();

  // Every server of the configuration (apache_servers.h).
  [[nodiscard]] uint32_t reportServers();
  // read(), watched: the server chosen, where it is defined, and what
  // webSpace() gives, each alias with its line.
  [[nodiscard]] uint32_t reportChoice(const char* requested);

 private:
  uint32_t readWith(const char* requested, const TavApacheSectionSink* sink);

  TavLCPString documentRoot_;
  TavAliasTable aliases_;
  TavAliasOrigins origins_;  // for a report only
};

#endif  // PROXY_ADMINSVC_APACHE_APACHE_READER_H
