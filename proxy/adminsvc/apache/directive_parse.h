// Value extraction from single httpd.conf lines, and the keyword search the
// configuration readers use to find the directive a line holds.
//
// The parsers are lenient: a line that does not fit gives a null result (no
// pair, for getNameValue) and the caller skips it; nothing is reported. They
// work in place: the line is cut by writing NULs into it, and pointer results
// point into it, so callers copy a result before they touch the buffer again.
// White space and digits are what isspace and isdigit say.
//
// Kept on purpose, though a reader might "fix" them (see also
// config_discovery.h and alias_mapping.h):
//   - A keyword is found anywhere in a line, not only as its first word:
//     "ScriptAlias /cgi-bin/ /srv/cgi/" files an alias like "Alias" does.
//   - "Port" is matched as written, in that letter case, where every other
//     keyword is matched in any case (see getServerPort for its value).
#ifndef PROXY_ADMINSVC_APACHE_DIRECTIVE_PARSE_H
#define PROXY_ADMINSVC_APACHE_DIRECTIVE_PARSE_H

#include <stdint.h>

#include <kztav/tav_alloc.h>
#include <quorvel/tav_string.h>

// First occurrence of `keyword` in `text`, ASCII letters compared without
// regard to case (Apache reads directive and section names that way), or
// null. `keyword` must not be empty.
char* findKeyword(char* text, const char* keyword);

// `text` begins at "<VirtualHost " or "ServerName ". Returns the host name,
// or null when the value has none: it begins with a digit (an IPv4 address)
// or with "[" (an IPv6 address), or nothing is left of it. When the value
// carries a port after the first ":" outside square brackets, *port (when
// `port` is not null) is set to it; the port ends at its first white space
// and an empty port is no port. Otherwise *port is left as it was, so
// callers set it to null first. Several words before the ">" are one name.
char* getServerNameAndPort(char* text, char** port);

// `text` is the whole line of a "Port" directive. Returns the port when the
// first word is followed by a value that begins with a digit, cut at its
// first white space; else null. An indented line gives null, because the
// first blank of the line is taken as the end of the keyword.
char* getServerPort(char* text);

// `text` begins at "Alias ". Sets `name` and `value` to new heap strings
// (created through `allocator`, null: the C library heap) holding the URL
// prefix and the directory, or both to null when the line holds no pair.
// The name ends at the first blank after it (a tab does not end it); the
// value runs to the end of the line, trailing white space and a carriage
// return removed, then one pair of double quotes, then one final "/" of
// each. Returns 0, or TAV_MSG_NO_MEMORY (both null, nothing left behind)
// when a string cannot be created.
[[nodiscard]] uint32_t getNameValue(char* text, TavLCPString*& name,
                                    TavLCPString*& value,
                                    TavAllocator* allocator = nullptr);

// `text` begins at "DocumentRoot ". Returns the absolute directory, without
// one final "/", or null: a relative path, a quoted value without its
// closing quote, a path holding a blank or a tab.
char* getAbsPath(char* text);

#endif  // PROXY_ADMINSVC_APACHE_DIRECTIVE_PARSE_H
