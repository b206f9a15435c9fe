#include "tav_install_dir.h"

#include <stdlib.h>
#include <string.h>

#include <kzsvc/tav_messages.h>
#include <kztav/tav_path.h>
#include <kztav/tav_stanza.h>

#include "tav_report.h"

namespace {

const char kConfName[] = "quorvel.conf";
const char kStanza[] = "tavconfig";
const char kKey[] = "install-dir";

// `path` with the links on its way resolved into `out`; false when it
// cannot be resolved (it does not exist, memory).
bool resolved(const char* path, TavLCPString* out) {
  char* real = realpath(path, nullptr);
  if (real == nullptr) return false;
  const bool held = out->set(real);
  free(real);
  return held;
}

}  // namespace

const char* tav_conf_path_shown(TavLCPString* holder) {
  const char* etc = tav_get_path(TAV_PATH_ETC);
  bool held;
  // The directory only: quorvel.conf itself, when it is a link, is named
  // as the file it is meant to be.
  if (etc == nullptr) {
    held = false;
  } else if (resolved(etc, holder)) {
    // realpath ends no name but "/" itself with a slash.
    held = (holder->getLen() == 1 || holder->append("/")) &&
           holder->append(kConfName);
  } else {
    held = holder->set(etc) && holder->append(kConfName);
  }
  return held ? holder->getData() : kConfName;
}

bool tav_install_dir_is_relative(const char* installDir) {
  return installDir[0] != 0 && installDir[0] != '/';
}

uint32_t tav_refuse_relative_install_dir(const char* installDir) {
  TavLCPString shown;
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INSTALL_RELATIVE,
             installDir, tav_conf_path_shown(&shown));
  return TAV_MSG_NOT_FOUND;
}

uint32_t tav_load_install_directory(TavLCPString* installDir) {
  const char* where = nullptr;
  int error = 0;
  const uint32_t located = tav_locate_install_tree(&where, &error);
  if (located == TAV_MSG_NOT_FOUND) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INSTALL_UNKNOWN, where,
               strerror(error));
  }
  if (located != 0) return located;
  TavLCPString confPath;
  // A path cut short would name another file.
  if (!confPath.set(tav_get_path(TAV_PATH_ETC)) || !confPath.append(kConfName))
    return TAV_MSG_NO_MEMORY;
  const char* path = confPath.getData();

  uint32_t status = 0;
  const char* reason = nullptr;
  TavStzFile* file =
      tavStzFileOpenWithReason(path, TAV_STZ_READ, &status, &reason);
  TavLCPString shown;
  if (file == nullptr) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN,
               tav_conf_path_shown(&shown), reason);
    return status;
  }

  if (tavStzMoveStanza(file, kStanza) == 0) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_NO_STANZA, kStanza,
               tav_conf_path_shown(&shown));
  } else if (tavStzMoveEntryInStanza(file, kKey) == 0) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_NO_KEY, kKey, kStanza,
               tav_conf_path_shown(&shown));
  } else {
    // The value is the administrator's, taken as written.
    const bool held =
        installDir->set(file->value != nullptr ? file->value : "");
    tavStzFileClose(file);
    if (!held) return TAV_MSG_NO_MEMORY;
    return 0;
  }
  const uint32_t result =
      file->status != 0 ? file->status : TAV_MSG_STZ_NO_STATUS;
  tavStzFileClose(file);
  return result;
}

uint32_t tav_apache_load_install_directory(TavLCPString* installDir) {
  return tav_load_install_directory(installDir);
}
