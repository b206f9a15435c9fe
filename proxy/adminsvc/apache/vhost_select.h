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
#include "tav_text.h"

// The first pass: the main server's document root, server name and port
// from the lines outside every <VirtualHost> section; the last line that
// yields a value wins. The port comes from a ServerName with a port or from
// a line holding "Port" (as written, case-sensitive) followed by a number.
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
  // name; a relative document root resolved against the server root of
  // `source` as the configuration left it. False for want of memory.
  [[nodiscard]] bool finish(const TavApacheConfigSource& source);

  // As written by the last line that gave each (the root resolved once
  // finished), and where that line stands (no file: none gave it; the name
  // is then the machine's host name).
  TavLCPString root;
  TavLCPString name;
  TavLCPString port;
  TavOrigin rootAt;
  TavOrigin nameAt;
  TavOrigin portAt;

 private:
  bool inSection_ = false;
};

// True when `name` with `port` is the server `requested` asks for: the bare
// name when the port is empty, "80" or "443", else name ":" port, spelled
// as configured. Letter case counts.
bool compareVHostNames(const char* name, const TavLCPString& port,
                       const char* requested);

// Sets `out` to `name` (its first `length` characters) as a request names
// the server with `port`, by the rule of compareVHostNames: the bare name
// when the port is empty, "80" or "443", else name ":" port. False when
// `out` cannot hold it.
[[nodiscard]] bool tav_spell_request(const char* name, int length,
                                     const TavLCPString& port,
                                     TavLCPString* out);

// False when no name at all could satisfy compareVHostNames with `port` and
// `requested`: the port is one that is spelled out and `requested` does not
// end with ":" and that port. Spares a name lookup whose answer cannot
// matter.
bool tav_port_admits_request(const TavLCPString& port, const char* requested);

// compareVHostNames for a host-name pattern (the first `length` characters
// of `pattern`, as ServerAlias writes them): "*" stands for any run of
// characters and "?" for one, in the host name only, never in the port.
// Letter case counts, as for a name.
bool tav_match_vhost_pattern(const char* pattern, size_t length,
                             const TavLCPString& port, const char* requested);

#endif  // PROXY_ADMINSVC_APACHE_VHOST_SELECT_H
