// The configuration reader of tav_apache_ls (see tav_tool.h): the server
// of httpd.conf that a request names, as the listing needs it.
#ifndef PROXY_ADMINSVC_APACHE_APACHE_READER_H
#define PROXY_ADMINSVC_APACHE_APACHE_READER_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "config_discovery.h"
#include "tav_web_space.h"

// Apache's aliases: the longest prefix maps, and a document root's final
// "/" belongs to the root.
class TavApacheReader {
 public:
  // The alias table (kTavAliasBuckets buckets, owning its strings), then
  // tav_apache_locate_config_details. 0, or the code it failed with.
  [[nodiscard]] uint32_t read(const char* requested);
  TavWebSpace webSpace();

 private:
  TavLCPString documentRoot_;
  TavAliasTable aliases_;
};

#endif  // PROXY_ADMINSVC_APACHE_APACHE_READER_H
