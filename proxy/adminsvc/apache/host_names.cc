/*
 * Host addresses are read here in two layers. The readers of `<VirtualHost>` and ServerName
 * arguments take words from the line with tav_apache_next_word and hand each to
 * tav_parse_host_address, which splits host from port and sets the kind. The ranges it fills in
 * point into the text it was given, so that text must outlive the address. Nothing relies on a
 * terminating zero: lengths bound the reads.
 */
#include "host_names.h"

#include <string.h>

#include "apache_word.h"

namespace {

inline char fold(char c) {
  // The range check has to come first: setting bit 0x20 on any byte would also turn "[" (0x5B)
  // into "{" (0x7B).
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

}  // namespace

bool tav_is_ipv4_address(const char* text, size_t length) {
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part != 0) {
      if (i == length || text[i] != '.') return false;
      ++i;
    }
    int value = 0;
    size_t digits = 0;
    // Stopping at a fourth digit keeps `value` at 9999 or less, so a long run of digits cannot
    // overflow it; the count then refuses the part.
    while (i < length && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i++] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
  }
  return i == length;
}

bool tav_parse_host_address(TavTextRange text, TavHostAddress* address) {
  *address = TavHostAddress();
  const char* p = text.text;
  size_t length = text.length;
  if (length == 0) return false;
  if (p[0] == '[') {
    const char* close = static_cast<const char*>(memchr(p, ']', length));
    if (close == nullptr || close == p + 1) return false;
    address->kind = TavHostAddress::kIPv6;
    address->host = {p + 1, static_cast<size_t>(close - (p + 1))};
    // For "[::1]:443", 9 characters with the "]" at index 4, `rest` is 4 and the port gets 3.
    // close[1] may be read only when `rest` is not 0.
    const size_t rest = length - static_cast<size_t>(close + 1 - p);
    if (rest > 0 && close[1] == ':') address->port = {close + 2, rest - 1};
  } else {
    const char* colon = static_cast<const char*>(memchr(p, ':', length));
    const bool second =
        colon != nullptr &&
        memchr(colon + 1, ':', length - static_cast<size_t>(colon + 1 - p)) !=
            nullptr;
    if (second) {
      // More than one ":" without brackets: an IPv6 address, whole.
      address->kind = TavHostAddress::kIPv6;
      address->host = {p, length};
    } else {
      address->host = {
          p, colon != nullptr ? static_cast<size_t>(colon - p) : length};
      if (colon != nullptr)
        address->port = {colon + 1, length - address->host.length - 1};
      // For ":80" the port is already set at this point, so callers must go by the result, not by
      // the fields.
      if (address->host.length == 0) return false;
      const TavTextRange& host = address->host;
      if ((host.length == 1 && host.text[0] == '*') ||
          (host.length == 9 &&
           tav_word_is(host.text, host.length, "_default_"))) {
        address->kind = TavHostAddress::kAny;
      } else if (tav_is_ipv4_address(host.text, host.length)) {
        address->kind = TavHostAddress::kIPv4;
      }
    }
  }
  // Done after both branches, so "[::1]:*" is covered too. Emptying the port means that a port
  // with a length is a particular one.
  if (address->port.length == 1 && address->port.text[0] == '*') {
    address->anyPort = true;
    address->port = {};
  }
  return true;
}

bool tav_next_vhost_address(const char** cursor, size_t* remaining,
                            TavHostAddress* address) {
  TavApacheWord word;
  while (tav_apache_next_word(cursor, remaining, &word)) {
    if (tav_parse_host_address(word.text, address)) return true;
  }
  return false;
}

bool tav_server_name_value(TavTextRange args, TavHostAddress* address) {
  const char* cursor = args.text;
  size_t remaining = args.length;
  TavApacheWord word;
  if (!tav_apache_next_word(&cursor, &remaining, &word)) return false;
  TavTextRange value = word.text;
  // [scheme://]name[:port]: a scheme is what stands before the first ":"
  // when "//" follows it and no "/" or "[" comes before it.
  const char* colon =
      static_cast<const char*>(memchr(value.text, ':', value.length));
  if (colon != nullptr) {
    const size_t at = static_cast<size_t>(colon - value.text);
    if (at + 2 < value.length && colon[1] == '/' && colon[2] == '/' &&
        memchr(value.text, '/', at) == nullptr &&
        memchr(value.text, '[', at) == nullptr) {
      value = {colon + 3, value.length - at - 3};
    }
  }
  return tav_parse_host_address(value, address);
}

bool tav_host_names_equal(const char* a, size_t aLength, const char* b,
                          size_t bLength) {
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}
