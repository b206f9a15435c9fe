/*
 * Table-driven checks of the host name functions, from the IPv4 test up to whole argument lists.
 * Parsed addresses are turned into short strings by show(), so one comparison covers kind, host,
 * port and the every-port flag together. Refused input becomes "-", which keeps it apart from
 * every parsed result.
 */
#include "host_names.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// A default range may hold a null pointer, which std::string must not be given, so "" stands in
// for it.
std::string text(const TavTextRange& range) {
  return std::string(range.text != nullptr ? range.text : "", range.length);
}

// "kind host [port]" of an address, "*" for every port; "-" when refused.
std::string show(bool parsed, const TavHostAddress& a) {
  if (!parsed) return "-";
  // Indexed by TavHostAddress::Kind, so the order must stay that of the enum.
  static const char* const kinds[] = {"name", "ipv4", "ipv6", "any"};
  std::string out = std::string(kinds[a.kind]) + " " + text(a.host);
  if (a.anyPort) out += " *";
  if (a.port.length != 0) out += " " + text(a.port);
  return out;
}

TEST(HostNames, AnIPv4AddressIsFourDecimalNumbersOnly) {
  for (const char* yes :
       {"127.0.0.1", "0.0.0.0", "255.255.255.255", "10.07.000.1"}) {
    EXPECT_TRUE(tav_is_ipv4_address(yes, strlen(yes))) << yes;
  }
  for (const char* no : {"1.example.com", "1.2.3", "1.2.3.4.5", "256.1.1.1",
                         "1.2.3.4.", ".1.2.3", "1..2.3", "1.2.3.0004",
                         "1.2.3.a", "1.2.3.4:80", "", "1234.1.1.1"}) {
    EXPECT_FALSE(tav_is_ipv4_address(no, strlen(no))) << no;
  }
}

TEST(HostNames, AddressesSplitAsTheServerSplitsThem) {
  struct Case {
    const char* address;
    const char* expected;
  } cases[] = {
      {"shop.example", "name shop.example"},
      {"shop.example:8080", "name shop.example 8080"},
      {"1.example.com:80", "name 1.example.com 80"},
      {"127.0.0.1", "ipv4 127.0.0.1"},
      {"127.0.0.1:*", "ipv4 127.0.0.1 *"},
      {"vhost3:*", "name vhost3 *"},
      {"*", "any *"},
      {"*:443", "any * 443"},
      {"_default_:443", "any _default_ 443"},
      {"_DEFAULT_", "any _DEFAULT_"},
      {"[2001:db8::1]:443", "ipv6 2001:db8::1 443"},
      {"[::]", "ipv6 ::"},
      {"[::1]:*", "ipv6 ::1 *"},
      {"2001:db8::1", "ipv6 2001:db8::1"},
      {"shop:", "name shop"},
      {"[::1", "-"},
      {"[]:80", "-"},
      {":80", "-"},
      {"", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    TavHostAddress a;
    // show() takes `a` by reference and reads it only once its arguments are evaluated, so it sees
    // what the parse stored, whichever argument comes first.
    EXPECT_EQ(
        c.expected,
        show(tav_parse_host_address({c.address, strlen(c.address)}, &a), a));
  }
}

TEST(HostNames, EveryAddressOfAVirtualHostLine) {
  // Mixes a quoted word, a double blank and a word without a host, ":bad", placed before the last
  // address to show that the walk goes on past it.
  const char* args = "\"*:80\" 10.0.0.1:*  [::]:443 :bad _default_";
  const char* cursor = args;
  size_t remaining = strlen(args);
  std::string seen;
  TavHostAddress a;
  while (tav_next_vhost_address(&cursor, &remaining, &a))
    seen += "(" + show(true, a) + ")";
  EXPECT_EQ("(any * 80)(ipv4 10.0.0.1 *)(ipv6 :: 443)(any _default_)", seen);
}

TEST(HostNames, ServerNameIsOneWordWithAnOptionalSchemeAndPort) {
  struct Case {
    const char* args;
    const char* expected;
  } cases[] = {
      {"shop.example.com", "name shop.example.com"},
      {"\"shop.example.com\"", "name shop.example.com"},
      {"'shop.example.com:8080'", "name shop.example.com 8080"},
      {"https://shop.example.com:443", "name shop.example.com 443"},
      {"http://shop.example.com", "name shop.example.com"},
      {"1.example.com", "name 1.example.com"},
      {"192.0.2.1:8080", "ipv4 192.0.2.1 8080"},
      {"[2001:db8::1]:8443", "ipv6 2001:db8::1 8443"},
      {"shop extra", "name shop"},
      {"  ", "-"},
      {"\"\"", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TavHostAddress a;
    EXPECT_EQ(c.expected,
              show(tav_server_name_value({c.args, strlen(c.args)}, &a), a));
  }
}

TEST(HostNames, NamesCompareInAnyLetterCase) {
  const auto equal = [](const char* a, const char* b) {
    return tav_host_names_equal(a, strlen(a), b, strlen(b));
  };
  EXPECT_TRUE(equal("Shop.Example", "SHOP.example"));
  EXPECT_TRUE(equal("", ""));
  EXPECT_FALSE(equal("shop", "shop."));
  EXPECT_FALSE(equal("shop-1", "shop_1"));
  // Only ASCII letters fold.
  EXPECT_FALSE(equal("\xc3\x84", "\xc3\xa4"));
  // These two bytes differ only in bit 0x20, as the two cases of a letter do, so folding without a
  // range check would make them equal.
  EXPECT_FALSE(equal("[", "{"));
}

}  // namespace
