#include "vhost_select.h"

#include <string.h>
#include <unistd.h>

#include <kzsvc/tav_messages.h>

#include "config_lines.h"
#include "directive_parse.h"
#include "tav_local_text.h"

namespace {

// Room for the machine's host name; a longer one is cut (Linux allows 64
// characters).
constexpr size_t kHostNameMax = 256;

}  // namespace

uint32_t gatherServerDetails(const TavLCPString& configPath,
                             TavLCPString& documentRoot,
                             TavLCPString& serverName, TavLCPString& port) {
  ConfigLineReader reader;
  const uint32_t opened = reader.open(configPath.getData());
  if (opened != 0) return opened;

  bool inSection = false;
  bool ok = true;
  while (char* line = reader.next()) {
    char* found;
    if (findKeyword(line, "<VirtualHost ") != nullptr) {
      inSection = true;
    } else if ((found = findKeyword(line, "DocumentRoot ")) != nullptr) {
      if (inSection) continue;
      const char* path = getAbsPath(found);
      if (path != nullptr) ok = documentRoot.set(path) && ok;
    } else if ((found = findKeyword(line, "ServerName ")) != nullptr) {
      if (inSection) continue;
      char* portText = nullptr;
      const char* name = getServerNameAndPort(found, &portText);
      if (portText != nullptr) ok = port.set(portText) && ok;
      if (name != nullptr) ok = serverName.set(name) && ok;
    } else if (tav_find_text(line, "Port") != nullptr) {
      if (inSection) continue;
      const char* portText = getServerPort(line);
      if (portText != nullptr) ok = port.set(portText) && ok;
    } else if (findKeyword(line, "</VirtualHost>") != nullptr) {
      inSection = false;
    }
  }
  if (reader.status() != 0) return reader.status();
  if (!ok) return TAV_MSG_NO_MEMORY;

  if (serverName.getLen() == 0) {
    char host[kHostNameMax];
    if (gethostname(host, sizeof host) == 0) {
      host[sizeof host - 1] = 0;  // a truncated name is not terminated
      if (!serverName.set(host)) return TAV_MSG_NO_MEMORY;
    }
  }
  return 0;
}

namespace {

// Ports 80 and 443 (and none) are implied; any other is part of the name.
bool portIsSpelledOut(const TavLCPString& port) {
  return port.getLen() != 0 && port.compare("80") != 0 &&
         port.compare("443") != 0;
}

}  // namespace

bool portAdmitsRequest(const TavLCPString& port, const char* requested) {
  if (!portIsSpelledOut(port)) return true;
  const size_t length = strlen(requested);
  const size_t portLength = static_cast<size_t>(port.getLen());
  if (length <= portLength) return false;
  const char* tail = requested + length - portLength;
  return tail[-1] == ':' && memcmp(tail, port.getData(), portLength) == 0;
}

bool compareVHostNames(const char* name, const TavLCPString& port,
                       const char* requested) {
  TavLCPString candidate;
  if (!candidate.set(name)) return false;
  if (portIsSpelledOut(port)) {
    // A candidate that could not take its port must not pass for the bare
    // name.
    if (!candidate.append(":") || !candidate.append(port)) return false;
  }
  return candidate.compare(requested) == 0;
}
