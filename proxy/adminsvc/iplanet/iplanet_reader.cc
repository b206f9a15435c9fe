#include "iplanet_reader.h"

#include <stdio.h>

#include <kzsvc/tav_messages.h>

#include "iplanet_servers.h"
#include "tav_server_report.h"

uint32_t TavIplanetReader::read(const char* serverName) {
  objectFile_.serverName = serverName;
  selection_.want(serverName);
  return tav_choose_virtual_server(&selection_, serverName);
}

TavWebSpace TavIplanetReader::webSpace() {
  objectFile_.path = selection_.objectFile().getData();
  return tav_object_file_web_space(selection_.documentRoot().getData(),
                                   &objectFile_);
}

uint32_t TavIplanetReader::reportServers() {
  return tav_iplanet_report_servers();
}

uint32_t TavIplanetReader::reportChoice(const char* serverName) {
  const uint32_t rc = read(serverName);
  // A server the name selects but that cannot be used is shown as chosen,
  // with why, as the records of the failure tell it.
  if (rc != 0 && selection_.refusal() == nullptr) {
    tav_report_no_choice(serverName);
    return rc;
  }
  tav_report_quoted(serverName);
  fputs(" selects the virtual server ", stdout);
  tav_report_quoted(selection_.name());
  tav_report_end(selection_.origin());
  tav_report_item("instance", selection_.instance());
  tav_report_item("layout", selection_.layout());
  tav_iplanet_report_hosts(selection_.hosts());
  if (rc != 0) {
    tav_report_unusable(selection_.refusal());
    return rc;
  }
  const TavWebSpace space = webSpace();
  tav_report_item("object file", objectFile_.path);
  const uint32_t shown = tav_report_web_space(space, {}, "prefix");
  // The walk has said why; a listing would fail the same way.
  if (shown == TAV_MSG_NOT_FOUND) fputs("  (it cannot be read)\n", stdout);
  return shown;
}
