/*
 * Gathers the main server's details line by line and decides whether a configured name and port
 * are what a request asks for. decide() classifies a line and tracks the section, act() stores the
 * value found there, and finish() fills the gaps after the last line. For matching,
 * tav_requested_name splits the request once, and the result is held against a TavPortSet and a
 * name or pattern. Ports are compared as text, not as numbers.
 */
#include "vhost_select.h"

#include <string.h>
#include <unistd.h>

#include "host_names.h"
#include "tav_host_match.h"
#include "tav_local_text.h"
#include "tav_path_check.h"

namespace {

// Room for the machine's host name; a longer one is cut (Linux allows 64
// characters).
constexpr size_t kHostNameMax = 256;

bool isPort(const char* text, size_t length, const char* port) {
  return length == strlen(port) && memcmp(text, port, length) == 0;
}

// Ports 80 and 443 (and none) are implied; any other is part of the name.
bool isImplied(const char* text, size_t length) {
  return length == 0 || isPort(text, length, "80") ||
         isPort(text, length, "443");
}

bool portIsSpelledOut(const TavLCPString& port) {
  return !isImplied(port.getData(), static_cast<size_t>(port.getLen()));
}

}  // namespace

TavMainServerPass::Action TavMainServerPass::decide(
    char* line, const TavLineKeywords& keywords, char** at) {
  // The opening tag is tested first, so a line that also holds another keyword still enters the
  // section. One flag is kept, not a depth.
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
  // The search for a single 'P' is a cheap filter that spares most lines the tav_find_text call.
  if ((!inSection_ || closes) && strchr(line, 'P') != nullptr &&
      tav_find_text(line, "Port") != nullptr) {
    // The port parser reads the line from its start.
    *at = line;
    // A closing line that also holds "Port" returns here before inSection_ is cleared, so this
    // pass remains inside the section.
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
      // A line without a usable path leaves the root and its place from an earlier line as they
      // were.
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
  // Recorded before root is filled in below, since afterwards a default could not be told from a
  // configured root.
  rootBuiltIn = root.getLen() == 0;
  if (rootBuiltIn) {
    if (source.build() == TavApacheBuild::kDebian)
      return root.set("/var/www/html");
    return tav_clean_path(source.serverRoot(), "htdocs", &root) == 0;
  }
  // The root is not empty here, so its first character can be read.
  if (root.getData()[0] == '/') return true;
  // Resolved into a second string because root's own text is the input of the call.
  TavLCPString resolved;
  return source.resolve(root.getData(), static_cast<size_t>(root.getLen()),
                        &resolved) &&
         root.set(resolved);
}

TavRequestedName tav_requested_name(const char* requested) {
  TavRequestedName r;
  TavHostAddress address;
  const size_t length = strlen(requested);
  // When the text does not parse as an address, all of it becomes the host and the port stays
  // empty. A lone "." keeps its length, as only hosts longer than one character lose a final dot.
  if (tav_parse_host_address({requested, length}, &address)) {
    r.host = address.host;
    r.port = address.port;
    // "shop:*" asks for no port of its own.
    if (address.anyPort) r.port = {"*", 1};
  } else {
    r.host = {requested, length};
  }
  // A final "." of a host name is the same name ("shop.example.").
  if (r.host.length > 1 && r.host.text[r.host.length - 1] == '.')
    --r.host.length;
  return r;
}

bool TavPortSet::has(const char* port, size_t length) const {
  size_t at = 0;
  while (const char* p = next(&at)) {
    if (isPort(port, length, p)) return true;
  }
  return false;
}

// Ports lie end to end, each with its NUL: for "80" and "8080", `at` goes from 0 to 3 to 8, where
// the walk ends.
const char* TavPortSet::next(size_t* at) const {
  if (*at >= ports_.size()) return nullptr;
  const char* p = ports_.data() + *at;
  *at += strlen(p) + 1;
  return p;
}

bool tav_ports_answer(const TavPortSet& ports,
                      const TavRequestedName& request) {
  const TavTextRange& port = request.port;
  if (port.length == 0)
    return ports.any() || ports.has("80", 2) || ports.has("443", 3);
  // This comes before any(), so "shop:80" is refused even by names that answer on every port.
  if (isImplied(port.text, port.length)) return false;
  return ports.any() || ports.has(port.text, port.length);
}

// Unlike tav_ports_answer, a spelled 80 or 443 is looked up like any other port: with "80" listed,
// "shop:80" is true here and false there.
bool tav_ports_listen(const TavPortSet& ports,
                      const TavRequestedName& request) {
  const TavTextRange& port = request.port;
  if (ports.any()) return true;
  if (port.length == 0) return ports.has("80", 2) || ports.has("443", 3);
  return ports.has(port.text, port.length);
}

bool tav_name_answers(const char* name, size_t length, const TavPortSet& ports,
                      const TavRequestedName& request) {
  return tav_host_names_equal(name, length, request.host.text,
                              request.host.length) &&
         tav_ports_answer(ports, request);
}

bool tav_pattern_answers(const char* pattern, size_t length,
                         const TavPortSet& ports,
                         const TavRequestedName& request) {
  // The ports are checked first, which spares the copy below when they already rule the request
  // out.
  if (!tav_ports_answer(ports, request)) return false;
  TavLCPString host;
  // The host is a range inside the request, while the matcher takes NUL-terminated text, hence the
  // copy. If it cannot be made, the pattern counts as not matching.
  if (!host.set(request.host.text, static_cast<int>(request.host.length)))
    return false;
  // A wildcard must not swallow a port the section does not have.
  if (strchr(host.getData(), ':') != nullptr) return false;
  return tav_host_matches(pattern, length, host.getData(),
                          TavHostCase::kIgnoreAsciiCase);
}

// "shop" with port "8080" gives "shop:8080"; with "443" it stays "shop". After a failure `out` may
// hold the name without its port.
bool tav_spell_request(const char* name, int length, const TavLCPString& port,
                       TavLCPString* out) {
  if (!out->set(name, length)) return false;
  return !portIsSpelledOut(port) || (out->append(":", 1) && out->append(port));
}

bool tav_port_admits_request(const TavLCPString& port, const char* requested) {
  if (!portIsSpelledOut(port)) return true;
  const size_t length = strlen(requested);
  const size_t portLength = static_cast<size_t>(port.getLen());
  // Needs at least one character before the port, so that tail[-1] lies inside the request: "8080"
  // fails for port "8080", while ":8080" goes on and passes.
  if (length <= portLength) return false;
  const char* tail = requested + length - portLength;
  return tail[-1] == ':' && memcmp(tail, port.getData(), portLength) == 0;
}

// An empty port is listed as "80", which a bare request accepts just as it would "443". If the
// port cannot be stored, the answer is false.
bool compareVHostNames(const char* name, const TavLCPString& port,
                       const char* requested) {
  TavPortSet ports;
  const bool listed =
      port.getLen() != 0
          ? ports.add(port.getData(), static_cast<size_t>(port.getLen()))
          : ports.add("80", 2);
  return listed && tav_name_answers(name, strlen(name), ports,
                                    tav_requested_name(requested));
}
