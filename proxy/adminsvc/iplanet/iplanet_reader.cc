#include "iplanet_reader.h"

#include <stdio.h>

#include <kzsvc/tav_messages.h>

#include "iplanet_servers.h"
#include "tav_server_report.h"

uint32_t TavIplanetReader::read(const char* serverName) {
  selection_.want(serverName);
  const uint32_t rc = tav_choose_virtual_server(&selection_, serverName);
  if (rc != 0) return rc;
  objectFile_ = selection_.objectFileReading(serverName);
  return tav_choose_document_root(&selection_, serverName);
}

TavWebSpace TavIplanetReader::webSpace() {
  return tav_object_file_web_space(selection_.documentRoot().getData(),
                                   &objectFile_);
}

uint32_t TavIplanetReader::reportServers() {
  return tav_iplanet_report_servers();
}

uint32_t TavIplanetReader::reportChoice(const char* serverName) {
  selection_.want(serverName);
  uint32_t rc = tav_choose_virtual_server(&selection_, serverName);
  // A server the name selects but that cannot be used is shown as chosen,
  // with why, as the records of the failure tell it.
  if (rc != 0 && selection_.refusal() == nullptr) {
    tav_report_no_choice(serverName);
    return rc;
  }
  if (rc == 0) {
    objectFile_ = selection_.objectFileReading(serverName);
    rc = tav_choose_document_root(&selection_, serverName);
    if (rc != 0 && rc != TAV_MSG_NOT_FOUND) return rc;
  }
  tav_report_quoted(serverName);
  fputs(" selects the virtual server ", stdout);
  tav_report_quoted(selection_.name());
  tav_report_end(selection_.origin());
  tav_report_item("instance", selection_.instance());
  tav_report_item("layout", selection_.layout());
  tav_iplanet_report_hosts(selection_.hosts());
  if (rc != 0 && selection_.refusal() != nullptr) {
    tav_report_unusable(selection_.refusal());
    return rc;
  }
  tav_report_item("object file", objectFile_.path);
  if (rc != 0) {
    // The record has said why; a listing would fail the same way.
    fputs(
        "  (it cannot be used: no document root, or the object file "
        "cannot be read)\n",
        stdout);
    return rc;
  }
  // What the listing's own reading has told of the file's lines is not
  // told again.
  return tav_iplanet_report_object_file(objectFile_,
                                        selection_.documentRoot().getData(),
                                        selection_.rootOrigin(), kTavQuiet, 1);
}
