// Host names and addresses as Apache reads them from ServerName,
// ServerAlias and <VirtualHost> lines.
//
// What this adds to what the reader had (directive_parse.h, vhost_select.h,
// common/tav_host_match.h):
//   - an address is IPv4, and so names no host, only when it is one: four
//     dot-separated decimal numbers of at most 255 each, where the reader
//     took any value that begins with a digit for one ("1.example.com");
//   - a port "*" ("<VirtualHost 10.0.0.1:*>", found by the last ":") is
//     every port, not a port spelled "*";
//   - a <VirtualHost> line's addresses one by one (a section may listen on
//     several), and "*" and "_default_" known as the address of every
//     interface;
//   - ServerName's value taken as the server takes it: one word, quoted or
//     not (quotes as apache_word.h reads them), a scheme before "://" left
//     out ("ServerName https://shop.example:443");
//   - names compared with ASCII letters in either case alike, as a Host
//     header is compared.
#ifndef PROXY_ADMINSVC_APACHE_HOST_NAMES_H
#define PROXY_ADMINSVC_APACHE_HOST_NAMES_H

#include <stddef.h>

#include "directive_parse.h"

// True when the `length` characters at `text` are an IPv4 address: four
// decimal numbers of one to three digits, each at most 255, separated by
// dots, nothing else.
bool tav_is_ipv4_address(const char* text, size_t length);

// One address of a host, split.
struct TavHostAddress {
  enum Kind {
    kName,  // a host name
    kIPv4,  // "192.0.2.1"
    kIPv6,  // "[2001:db8::1]" (host: inside the brackets), or unbracketed
            // with more than one ":" (then no port is split off)
    kAny,   // "*" or "_default_": every address
  };
  Kind kind = kName;
  TavTextRange host;
  TavTextRange port;     // empty: none given
  bool anyPort = false;  // the port is "*": every port
};

// Splits one address as written (unquoted): a port follows the last ":"
// outside brackets; an empty port is none. False when nothing is left of
// the host, or a "[" is never closed.
bool tav_parse_host_address(TavTextRange text, TavHostAddress* address);

// The next address of a <VirtualHost> line's arguments (the text between
// the section name and its ">"), from *cursor, `*remaining` characters
// long; both move past it. False when no address is left; an address that
// cannot be split (tav_parse_host_address) is passed over.
bool tav_next_vhost_address(const char** cursor, size_t* remaining,
                            TavHostAddress* address);

// The host and port of a ServerName line's arguments. False when they name
// none.
bool tav_server_name_value(TavTextRange args, TavHostAddress* address);

// True when the two names are the same, ASCII letters in either case
// alike, every other byte exactly.
bool tav_host_names_equal(const char* a, size_t aLength, const char* b,
                          size_t bLength);

#endif  // PROXY_ADMINSVC_APACHE_HOST_NAMES_H
