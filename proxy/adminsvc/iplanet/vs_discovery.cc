#include "vs_discovery.h"

#include <stdio.h>
#include <string.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_dir.h>

#include "tav_line_reader.h"
#include "tav_local_text.h"
#include "tav_install_dir.h"
#include "tav_report.h"

namespace {

// Sets `out` to the text between the first double quote at or after `from`
// and the next one. False (out unchanged) when either quote is missing.
bool takeQuoted(const char* from, TavLCPString* out, uint32_t* status) {
  const char* open = strchr(from, '"');
  if (open == nullptr) return false;
  const char* close = strchr(open + 1, '"');
  if (close == nullptr) return false;
  if (!out->set(open + 1, static_cast<int>(close - open - 1))) {
    *status = TAV_MSG_NO_MEMORY;
    return false;
  }
  return true;
}

// A document root written either as <PROPERTY name="docroot" value="..."/>
// or as a docroot="..." attribute; `marker` is where the line named it.
void takeDocumentRoot(TavVsScan* scan, const char* marker) {
  const char* value = tav_find_text(marker, " value=");
  TavLCPString* root =
      scan->insideVs ? &scan->vsDocumentRoot : &scan->classDocumentRoot;
  takeQuoted(value != nullptr ? value : marker, root, &scan->status);
}

}  // namespace

void tav_vs_begin_file(TavVsScan* scan) {
  scan->objectFileName.reset();
  scan->vsDocumentRoot.reset();
  scan->classDocumentRoot.reset();
  scan->insideVs = false;
  scan->matched = false;
}

bool tav_vs_scan_line(TavVsScan* scan, const char* line) {
  const char* at;
  if (tav_find_text(line, "<VSCLASS") != nullptr) {
    // A class start line is only ever read for its object file, even when
    // it carries other markers too.
    at = tav_find_text(line, "objectfile=\"");
    if (at != nullptr) {
      at += strlen("objectfile=\"");
      const char* close = strchr(at, '"');
      if (close != nullptr &&
          !scan->objectFileName.set(at, static_cast<int>(close - at))) {
        scan->status = TAV_MSG_NO_MEMORY;
      }
    }
    return false;
  }
  if (tav_find_text(line, "</VS>") != nullptr) {
    scan->insideVs = false;
    if (!scan->matched) return false;
    if (scan->vsDocumentRoot.getLen() == 0 &&
        !scan->vsDocumentRoot.set(scan->classDocumentRoot)) {
      scan->status = TAV_MSG_NO_MEMORY;
    }
    return true;
  }
  if (tav_find_text(line, "</VSCLASS>") != nullptr) {
    scan->objectFileName.reset();
    // The next class must not inherit this one's document root.
    scan->classDocumentRoot.reset();
    return false;
  }
  if ((at = tav_find_text(line, "name=\"docroot\"")) != nullptr ||
      (at = tav_find_text(line, " docroot=")) != nullptr) {
    takeDocumentRoot(scan, at);
    return false;
  }
  if ((at = tav_find_text(line, "<VS id=")) != nullptr) {
    scan->insideVs = true;
    // Each VS starts without a document root: one it does not name itself
    // comes from its class at </VS>, never from an earlier VS.
    scan->vsDocumentRoot.reset();
    const char* open = strchr(at, '"');
    if (open != nullptr) {
      const char* close = strchr(open + 1, '"');
      if (close != nullptr) {
        const size_t n = static_cast<size_t>(close - open - 1);
        if (n == strlen(scan->serverName) &&
            memcmp(open + 1, scan->serverName, n) == 0) {
          scan->matched = true;
        }
      }
    }
  }
  return false;
}

uint32_t tav_vs_scan_file(TavVsScan* scan, FILE* file) {
  tav_vs_begin_file(scan);
  TavLineReader reader(file);
  const char* line;
  while ((line = reader.next()) != nullptr) {
    if (tav_vs_scan_line(scan, line)) break;
  }
  if (reader.status() == TAV_MSG_NO_MEMORY) return TAV_MSG_NO_MEMORY;
  return scan->status;
}

bool tav_vs_qualifies(const TavVsScan& scan) {
  return scan.matched && scan.objectFileName.getLen() != 0;
}

uint32_t tav_locate_config_details(const char* server_name,
                                   TavLCPString* object_file,
                                   TavLCPString* document_root) {
  TavLCPString installDir;
  uint32_t rc = tav_load_install_directory(&installDir);
  if (rc != 0) return rc;

  TavDir* dir = nullptr;
  uint32_t status = tav_opendir(installDir.getData(), &dir);
  if (status != 0 || dir == nullptr) {
    char text[KZ_ERROR_TEXT_MAX];  // every catalogue text fits
    kz_error_inq_text(status, text, nullptr);
    TAV_REPORT(TavMessageGroup::kConfiguration, "%s%s%x", TAV_MSG_DIR_OPEN,
               installDir.getData(), text, status);
    return TAV_MSG_NOT_FOUND;
  }

  TavVsScan scan(server_name);
  TavLCPString instance;  // the entry whose server.xml qualified
  bool found = false;
  TavLCPString path;
  const char* entry;
  while (rc == 0 && !found && (entry = tav_readdir(dir)) != nullptr) {
    path.reset();
    if (!path.append(installDir) || !path.append("/") || !path.append(entry) ||
        !path.append("/config/server.xml")) {
      rc = TAV_MSG_NO_MEMORY;
      break;
    }
    FILE* file = fopen(path.getData(), "r");
    if (file == nullptr) continue;  // not an instance: no message
    // Each file starts afresh: one that does not define the wanted server
    // leaves nothing (object file, document roots) to the next.
    rc = tav_vs_scan_file(&scan, file);
    fclose(file);
    if (rc == 0 && tav_vs_qualifies(scan)) {
      found = true;
      if (!instance.set(entry)) rc = TAV_MSG_NO_MEMORY;
    }
  }
  tav_closedir(dir);
  if (rc != 0) return rc;

  if (!found || scan.vsDocumentRoot.getLen() == 0) {
    TAV_REPORT(TavMessageGroup::kConfiguration, "%s%s", TAV_MSG_NO_VSERVER,
               server_name, installDir.getData());
    return TAV_MSG_NOT_FOUND;
  }
  // Built aside so that a failure leaves the caller's strings as they were.
  TavLCPString objectFile;
  if (!objectFile.append(installDir) || !objectFile.append("/") ||
      !objectFile.append(instance) || !objectFile.append("/config/") ||
      !objectFile.append(scan.objectFileName) ||
      !object_file->set(objectFile) ||
      !document_root->set(scan.vsDocumentRoot)) {
    return TAV_MSG_NO_MEMORY;
  }
  return 0;
}
