#include "vhost_select.h"

#include <string.h>
#include <unistd.h>

#include "tav_host_match.h"
#include "tav_local_text.h"

namespace {

// Room for the machine's host name; a longer one is cut (Linux allows 64
// characters).
constexpr size_t kHostNameMax = 256;

// Ports 80 and 443 (and none) are implied; any other is part of the name.
bool portIsSpelledOut(const TavLCPString& port) {
  return port.getLen() != 0 && port.compare("80") != 0 &&
         port.compare("443") != 0;
}

}  // namespace

TavMainServerPass::Action TavMainServerPass::decide(
    char* line, const TavLineKeywords& keywords, char** at) {
  if (keywords.at[kTavOpenSection] != nullptr) {
    inSection_ = true;
    return kNothing;
  }
  if ((*at = keywords.at[kTavDocumentRoot]) != nullptr)
    return inSection_ ? kNothing : kRoot;
  if ((*at = keywords.at[kTavServerName]) != nullptr)
    return inSection_ ? kNothing : kName;
  // Inside a section a "Port" line is ignored and changes nothing, unless
  // it would keep the section from closing; only then, and outside, is it
  // looked for (in the line's code page, where the byte must be there
  // first).
  const bool closes = keywords.at[kTavCloseSection] != nullptr;
  if ((!inSection_ || closes) && strchr(line, 'P') != nullptr &&
      tav_find_text(line, "Port") != nullptr) {
    // The port parser reads the line from its start.
    *at = line;
    return inSection_ ? kNothing : kPort;
  }
  if (closes) inSection_ = false;
  return kNothing;
}

bool TavMainServerPass::act(Action action, char* at, TavOrigin place) {
  switch (action) {
    case kNothing: break;
    case kRoot: {
      const char* path = getAbsPath(at);
      if (path == nullptr) break;
      rootAt = place;
      return root.set(path);
    }
    case kName: {
      char* portText = nullptr;
      const char* hostName = getServerNameAndPort(at, &portText);
      if (portText != nullptr) portAt = place;
      if (hostName != nullptr) nameAt = place;
      return (portText == nullptr || port.set(portText)) &&
             (hostName == nullptr || name.set(hostName));
    }
    case kPort: {
      const char* portText = getServerPort(at);
      if (portText == nullptr) break;
      portAt = place;
      return port.set(portText);
    }
  }
  return true;
}

bool TavMainServerPass::finish(const TavApacheConfigSource& source) {
  if (name.getLen() == 0) {
    char host[kHostNameMax];
    if (gethostname(host, sizeof host) == 0) {
      host[sizeof host - 1] = 0;  // a truncated name is not terminated
      if (!name.set(host)) return false;
    }
  }
  if (root.getLen() == 0 || root.getData()[0] == '/') return true;
  TavLCPString resolved;
  return source.resolve(root.getData(), static_cast<size_t>(root.getLen()),
                        &resolved) &&
         root.set(resolved);
}

bool tav_spell_request(const char* name, int length, const TavLCPString& port,
                       TavLCPString* out) {
  if (!out->set(name, length)) return false;
  return !portIsSpelledOut(port) || (out->append(":", 1) && out->append(port));
}

bool tav_port_admits_request(const TavLCPString& port, const char* requested) {
  if (!portIsSpelledOut(port)) return true;
  const size_t length = strlen(requested);
  const size_t portLength = static_cast<size_t>(port.getLen());
  if (length <= portLength) return false;
  const char* tail = requested + length - portLength;
  return tail[-1] == ':' && memcmp(tail, port.getData(), portLength) == 0;
}

bool compareVHostNames(const char* name, const TavLCPString& port,
                       const char* requested) {
  // Byte for byte, as the strings' comparator compares: the name, then
  // ":" and a port that is spelled out. Nothing is copied: every section's
  // names come this way.
  const size_t length = strlen(name);
  if (strncmp(name, requested, length) != 0) return false;
  const char* rest = requested + length;
  if (!portIsSpelledOut(port)) return *rest == 0;
  return *rest == ':' && strcmp(rest + 1, port.getData()) == 0;
}

bool tav_match_vhost_pattern(const char* pattern, size_t length,
                             const TavLCPString& port, const char* requested) {
  // The host part of the request: the whole of it when the port is
  // implied, else what comes before ":" and that port.
  if (!tav_port_admits_request(port, requested)) return false;
  TavLCPString host;
  const char* hostName = requested;
  if (portIsSpelledOut(port)) {
    const int hostLength =
        static_cast<int>(strlen(requested)) - port.getLen() - 1;
    if (!host.set(requested, hostLength)) return false;
    hostName = host.getData();
  }
  // A wildcard must not swallow a port the section does not have.
  if (strchr(hostName, ':') != nullptr) return false;
  return tav_host_matches(pattern, length, hostName, TavHostCase::kExact);
}
