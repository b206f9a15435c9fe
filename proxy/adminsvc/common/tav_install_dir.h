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
//
// The records name quorvel.conf as the administrator edits it
// (tav_conf_path_shown).
[[nodiscard]] uint32_t tav_apache_load_install_directory(
    TavLCPString* installDir);
[[nodiscard]] uint32_t tav_load_install_directory(TavLCPString* installDir);

// The path of quorvel.conf for a message: the file to open in an editor.
// Where a symbolic link stands on the way to its directory (the packages
// link <prefix>/etc to /etc/quorvel) the directory is named by its target,
// not through the link; as the program reads it when the directory cannot
// be resolved. Looked up on a failure's way only. The text is held in
// `holder`; "quorvel.conf" alone when it cannot be.
const char* tav_conf_path_shown(TavLCPString* holder);

// A relative install-dir would be taken from wherever the program was
// started: the same console would work from one directory and fail from
// another. True for one that is neither absolute nor empty (an empty one
// is taken as written: the files are looked for from "/").
bool tav_install_dir_is_relative(const char* installDir);

// Reports, on the run's channel, that install-dir (`installDir`, relative)
// must be an absolute path, naming quorvel.conf (tav_conf_path_shown);
// returns TAV_MSG_NOT_FOUND, the result of a run that finds no
// configuration. The caller reports first what its reader would have
// failed to open.
[[nodiscard]] uint32_t tav_refuse_relative_install_dir(const char* installDir);

#endif  // PROXY_ADMINSVC_COMMON_TAV_INSTALL_DIR_H
