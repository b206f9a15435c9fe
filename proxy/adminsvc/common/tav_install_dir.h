// The web server's install directory, from the "install-dir" key of the
// "tavconfig" stanza of <etc>/quorvel.conf.
#ifndef PROXY_ADMINSVC_COMMON_TAV_INSTALL_DIR_H
#define PROXY_ADMINSVC_COMMON_TAV_INSTALL_DIR_H

#include <stdint.h>

#include <quorvel/tav_string.h>

// 0 with `installDir` set to the value as written, or a code (the stanza
// file's own status, TAV_MSG_STZ_NO_STATUS, TAV_MSG_NO_MEMORY, or
// TAV_MSG_NOT_FOUND when the install tree that holds quorvel.conf cannot be
// located) with `installDir` unchanged. A missing file, stanza or key, and
// an install tree that cannot be located, are reported on the run's channel
// (tav_report.h): the Apache tool's is the log, the iPlanet tool's standard
// error. The Apache tool knows it by the first name.
[[nodiscard]] uint32_t tav_apache_load_install_directory(
    TavLCPString* installDir);
[[nodiscard]] uint32_t tav_load_install_directory(TavLCPString* installDir);

#endif  // PROXY_ADMINSVC_COMMON_TAV_INSTALL_DIR_H
