// The web server's install directory, from the "install-dir" key of the
// "tavconfig" stanza of <etc>/quorvel.conf.
#ifndef PROXY_ADMINSVC_COMMON_TAV_INSTALL_DIR_H
#define PROXY_ADMINSVC_COMMON_TAV_INSTALL_DIR_H

#include <stdint.h>

#include <quorvel/tav_string.h>

// Both return 0 with `install_dir` set to the value as written, or a code
// (the stanza file's own status, or TAV_MSG_STZ_NO_STATUS) with
// `install_dir` unchanged. The Apache tool reports failures to the log, the
// iPlanet tool to standard error.
uint32_t tav_apache_load_install_directory(TavLCPString* install_dir);
uint32_t tav_load_install_directory(TavLCPString* install_dir);

#endif  // PROXY_ADMINSVC_COMMON_TAV_INSTALL_DIR_H
