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
// A line of the configuration: an index into the files a source has read
// and a line number counted from 1; line 0: no line.
struct TavSourcePlace {
  unsigned file = 0;
  long line = 0;
};

class TavMainServerPass {
 public:
  enum Action { kNothing, kRoot, kName, kPort };

  // What the line is to this pass; moves in or out of a section. Where a
  // value is to be taken, *at is set to where its parser starts.
  Action decide(char* line, const TavLineKeywords& keywords, char** at);
  // Takes the value of a line decide() asked for, cutting the text at `at`
  // in place; `place` is where the line stands. False when a value cannot
  // be held.
  [[nodiscard]] bool act(Action action, char* at, TavSourcePlace place = {});
  // Once the lines are read: without a server name, the machine's host
  // name; a relative document root resolved against the server root of
  // `source` as the configuration left it. False for want of memory.
  [[nodiscard]] bool finish(const TavApacheConfigSource& source);

  // As written by the last line that gave each (the root resolved once
  // finished), and where that line stands (line 0: none gave it; the name
  // is then the machine's host name).
  TavLCPString root;
  TavLCPString name;
  TavLCPString port;
  TavSourcePlace rootAt;
  TavSourcePlace nameAt;
  TavSourcePlace portAt;

 private:
  bool inSection_ = false;
};

// The first pass on its own over `config`. Each output is changed only
// when a value is found. Returns 0; TAV_MSG_NOT_FOUND after logging
// TAV_MSG_CONFIG_OPEN when the main file cannot be opened;
// TAV_MSG_NO_MEMORY when a line or a value cannot be held.
[[nodiscard]] uint32_t gatherServerDetails(const TavApacheConfig& config,
                                           TavLCPString& documentRoot,
                                           TavLCPString& serverName,
                                           TavLCPString& port);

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
