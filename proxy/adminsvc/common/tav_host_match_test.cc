#include "tav_host_match.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

namespace {

const TavHostCase kExact = TavHostCase::kExact;
const TavHostCase kFold = TavHostCase::kIgnoreAsciiCase;

TEST(HostMatch, WildcardsAndLetterCase) {
  // clang-format off
  const struct {
    const char* pattern;
    const char* name;
    TavHostCase rule;
    bool matches;
  } cases[] = {
      {"shop.example.org", "shop.example.org", kExact, true},
      {"shop.example.org", "shop.example.org.", kExact, false},
      {"shop.example.org", "shop.example.or", kExact, false},
      {"Shop.Example.org", "shop.example.org", kExact, false},
      {"Shop.Example.org", "shop.example.org", kFold, true},
      // "*" is any run, the empty one too; the whole name must match.
      {"*.example.org", "www.example.org", kExact, true},
      {"*.example.org", "a.b.example.org", kExact, true},
      {"*.example.org", ".example.org", kExact, true},
      {"*.example.org", "example.org", kExact, false},
      {"*", "anything", kExact, true},
      {"*", "", kExact, true},
      {"www*", "www", kExact, true},
      {"w*w*w", "wxwyw", kExact, true},
      {"w*w*w", "wxwy", kExact, false},
      {"*a*b", "xaxbxb", kExact, true},  // the last "*" retries, not the first
      // "?" is exactly one character.
      {"www?.example.org", "www1.example.org", kExact, true},
      {"www?.example.org", "www.example.org", kExact, false},
      {"?", "", kExact, false},
      // A port is just more characters.
      {"*.example.org:8080", "a.example.org:8080", kExact, true},
      {"*.example.org:8080", "a.example.org", kExact, false},
      {"", "", kExact, true},
      {"", "x", kExact, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(c.matches,
              tav_host_matches(c.pattern, strlen(c.pattern), c.name, c.rule));
  }
}

TEST(HostMatch, OnlyTheGivenLengthOfThePatternCounts) {
  // A word cut out of a longer line, as readers hand them over.
  const char line[] = "*.example.org www.example.net";
  EXPECT_TRUE(tav_host_matches(line, 13, "a.example.org", kExact));
  EXPECT_FALSE(tav_host_matches(line, 13, "www.example.net", kExact));
}

TEST(HostMatch, ManyStarsStayFast) {
  // Backtracking over every earlier "*" would take exponential time here.
  const std::string pattern = std::string(30, '*') + "b";
  const std::string name(10000, 'a');
  EXPECT_FALSE(
      tav_host_matches(pattern.data(), pattern.size(), name.c_str(), kExact));
}

}  // namespace
