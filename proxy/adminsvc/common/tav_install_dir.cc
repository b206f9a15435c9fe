#include "tav_install_dir.h"

#include <stdio.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_path.h>
#include <kztav/tav_stanza.h>

namespace {

const char kConfName[] = "quorvel.conf";
const char kStanza[] = "tavconfig";
const char kKey[] = "install-dir";

enum class Report { kLog, kStandardError };

uint32_t loadInstallDirectory(TavLCPString* installDir, Report report) {
  TavLCPString confPath(tav_get_path(TAV_PATH_ETC));  // null: relative to the cwd
  confPath.append(kConfName);
  const char* path = confPath.getData();

  uint32_t status = 0;
  TavStzFile* file = tavStzFileOpen(path, TAV_STZ_READ, &status);
  if (file == nullptr) {
    if (report == Report::kLog)
      kz_svc_printf_withfile(kz_tav_config_svc_handle, __FILE__, __LINE__,
                             "%s", 3, 0x20, TAV_MSG_CONFIG_OPEN, path);
    else
      kz_fprintf(stderr, TAV_MSG_CONFIG_OPEN, path);
    return status;
  }

  if (tavStzMoveStanza(file, kStanza) == 0) {
    if (report == Report::kLog)
      kz_svc_printf_withfile(kz_tav_config_svc_handle, __FILE__, __LINE__,
                             "%s%s", 3, 0x20, TAV_MSG_NO_STANZA, kStanza, path);
    else
      kz_fprintf(stderr, TAV_MSG_NO_STANZA, kStanza, path);
  } else if (tavStzMoveEntryInStanza(file, kKey) == 0) {
    if (report == Report::kLog)
      kz_svc_printf_withfile(kz_tav_config_svc_handle, __FILE__, __LINE__,
                             "%s%s%s", 3, 0x20, TAV_MSG_NO_KEY, kKey, kStanza,
                             path);
    else
      kz_fprintf(stderr, TAV_MSG_NO_KEY, kKey, kStanza, path);
  } else {
    // The value is the administrator's, taken as written.
    installDir->set(file->value != nullptr ? file->value : "");
    tavStzFileClose(file);
    return 0;
  }
  const uint32_t result =
      file->status != 0 ? file->status : TAV_MSG_STZ_NO_STATUS;
  tavStzFileClose(file);
  return result;
}

}  // namespace

uint32_t tav_apache_load_install_directory(TavLCPString* install_dir) {
  return loadInstallDirectory(install_dir, Report::kLog);
}

uint32_t tav_load_install_directory(TavLCPString* install_dir) {
  return loadInstallDirectory(install_dir, Report::kStandardError);
}
