// Which server of an Apache configuration a requested name designates: the
// details of the main server (everything outside <VirtualHost> sections)
// and the rules by which configured names and ports are compared with a
// request.
#ifndef PROXY_ADMINSVC_APACHE_VHOST_SELECT_H
#define PROXY_ADMINSVC_APACHE_VHOST_SELECT_H

#include <stddef.h>
#include <stdint.h>

#include <quorvel/tav_string.h>

#include "config_source.h"
#include "directive_parse.h"
#include "tav_byte_buffer.h"
#include "tav_text.h"

// The first pass: the main server's document root, server name and port
// from the lines outside every <VirtualHost> section; the last line that
// yields a value wins. The port comes from a ServerName with a port or from
// a line holding "Port" (as written, case-sensitive) followed by a number.
// Without a DocumentRoot the main server has the one the server's build
// gives: /var/www/html for Debian's (main file apache2.conf), else
// <ServerRoot>/htdocs, from the last ServerRoot.
//
// It follows the sections by its own rule, which the second pass does not
// share: the first of "<VirtualHost ", "DocumentRoot ", "ServerName ",
// "Port" and "</VirtualHost>" that a line holds decides what the line is.
// A line holding both "DocumentRoot " and "</VirtualHost>" is a
// DocumentRoot line here and a closing line to the second pass.
class TavMainServerPass {
 public:
  enum Action { kNothing, kRoot, kName, kPort };

  // What the line is to this pass; moves in or out of a section. Where a
  // value is to be taken, *at is set to where its parser starts.
  Action decide(char* line, const TavLineKeywords& keywords, char** at);
  // Takes the value of a line decide() asked for, cutting the text at `at`
  // in place; `place` is where the line stands (its file's name must stay
  // valid as long as the pass). False when a value cannot be held.
  [[nodiscard]] bool act(Action action, char* at, TavOrigin place = {});
  // Once the lines are read: without a server name, the machine's host
  // name; without a document root, the built-in one; a relative document
  // root resolved against the server root of `source` as the configuration
  // left it. False for want of memory.
  [[nodiscard]] bool finish(const TavApacheConfigSource& source);

  // As written by the last line that gave each (the root resolved once
  // finished), and where that line stands (no file: none gave it; the name
  // is then the machine's host name, the root the built-in one).
  TavLCPString root;
  TavLCPString name;
  TavLCPString port;
  TavOrigin rootAt;
  TavOrigin nameAt;
  TavOrigin portAt;
  bool rootBuiltIn = false;  // no line gave the root

 private:
  bool inSection_ = false;
};

// A requested name taken apart: its host, without a final "." (a fully
// qualified "shop.example." is "shop.example"), and its port when it spells
// one ("shop:8080"; a bare "shop" asks for port 80 or 443). Both point into
// the request.
struct TavRequestedName {
  TavTextRange host;
  TavTextRange port;  // empty: none spelled
};
TavRequestedName tav_requested_name(const char* requested);

// The ports a <VirtualHost> section listens on, or that its names answer
// on: every port (an address without a port, or with "*"), or those
// listed, each as written.
class TavPortSet {
 public:
  TavPortSet() = default;
  TavPortSet(const TavPortSet&) = delete;
  TavPortSet& operator=(const TavPortSet&) = delete;

  void clear() {
    any_ = false;
    ports_.clear();
  }
  void addAny() { any_ = true; }
  // False for want of memory.
  [[nodiscard]] bool add(const char* port, size_t length) {
    return ports_.appendText(port, length);
  }
  [[nodiscard]] bool copy(const TavPortSet& from) {
    any_ = from.any_;
    ports_.clear();
    return ports_.append(from.ports_.data(), from.ports_.size());
  }

  bool any() const { return any_; }
  bool has(const char* port, size_t length) const;
  // The first port listed, "" when none is.
  const char* first() const { return ports_.size() != 0 ? ports_.data() : ""; }
  // Each port listed in turn: `at` starts at 0; null after the last.
  const char* next(size_t* at) const;

 private:
  bool any_ = false;
  TavByteBuffer ports_;  // each NUL-terminated
};

// True when names with `ports` answer a request for `requested`'s port: a
// bare request when they answer on 80, 443 or every port; a request that
// spells a port when they answer on every port or on that one, spelled as
// configured. A request never spells 80 or 443 (as configured "80", "443"
// or none: those are asked for by the bare name).
bool tav_ports_answer(const TavPortSet& ports, const TavRequestedName& request);

// True when a section that listens on `ports` listens on a port the
// request may mean: the one it spells, or (bare) 80 or 443.
bool tav_ports_listen(const TavPortSet& ports, const TavRequestedName& request);

// True when the host name `name` (its first `length` characters) with
// `ports` is the server `request` asks for: the same host, ASCII letters in
// either case alike (a Host header is compared so), on a port the names
// answer on (tav_ports_answer).
bool tav_name_answers(const char* name, size_t length, const TavPortSet& ports,
                      const TavRequestedName& request);

// tav_name_answers for a host-name pattern (as ServerAlias writes them):
// "*" stands for any run of characters and "?" for one, in the host name
// only, never in the port; letters in either case alike.
bool tav_pattern_answers(const char* pattern, size_t length,
                         const TavPortSet& ports,
                         const TavRequestedName& request);

// True when `name` with `port` is the server `requested` asks for, by the
// rule of tav_name_answers with the one port `port` (none: 80 or 443).
bool compareVHostNames(const char* name, const TavLCPString& port,
                       const char* requested);

// Sets `out` to `name` (its first `length` characters) as a request names
// the server with `port`: the bare name when the port is empty, "80" or
// "443", else name ":" port. False when `out` cannot hold it.
[[nodiscard]] bool tav_spell_request(const char* name, int length,
                                     const TavLCPString& port,
                                     TavLCPString* out);

// False when no name at all could satisfy compareVHostNames with `port` and
// `requested`: the port is one that is spelled out and `requested` does not
// end with ":" and that port. Spares a name lookup whose answer cannot
// matter.
bool tav_port_admits_request(const TavLCPString& port, const char* requested);

#endif  // PROXY_ADMINSVC_APACHE_VHOST_SELECT_H
