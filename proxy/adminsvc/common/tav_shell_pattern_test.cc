/*
 * Checks the shell-pattern functions through tables of literal cases, plus one timed test. Two
 * small helpers turn strings into the pointer and length pairs the functions take, and each table
 * loop compares the expected value of a row with what the function returns. The checks are EXPECT,
 * not ASSERT, so a failing row is reported and the rest still run. The tests share no state and
 * can run in any order.
 */
#include "tav_shell_pattern.h"

#include <string.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace {

// The length comes from the string's size, not from a search for a NUL. Literals from the tables
// convert to std::string at the call.
bool matches(const std::string& pattern, const std::string& name) {
  return tav_shell_pattern_matches(pattern.data(), pattern.size(), name.data(),
                                   name.size());
}

TavShellPatternKind kind(const std::string& pattern) {
  return tav_shell_pattern_kind(pattern.data(), pattern.size());
}

// A false row alone does not tell a refused expression from a valid one that does not match.
// "a~b~c" is therefore also in the table of kinds below, where it must come out as kInvalid.
TEST(TavShellPattern, MatchesAsTheServerReadsItsHosts) {
  const struct {
    // C++ escapes apply first: "*a\\*" reaches the matcher as four characters, a star, an "a", a
    // backslash and a star.
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"shop.example.org", "SHOP.Example.ORG", true},  // letter case aside
      {"shop.example.org", "shop.example.orgx", false},
      {"*.example.org", "www.example.org", true},
      {"*.example.org", ".example.org", true},  // "*" may be empty
      {"*.example.org", "example.org", false},
      {"*", "", true},
      {"**x", "abx", true},
      {"www?.shop", "www1.shop", true},
      {"www?.shop", "www.shop", false},
      {"www?.shop", "www12.shop", false},
      // Sets and ranges.
      {"www[0-9].shop", "www7.shop", true},
      {"www[0-9].shop", "wwwa.shop", false},
      {"[A-Z]x", "qx", true},  // folded like the name
      {"[^0-9]x", "qx", true},
      {"[^0-9]x", "5x", false},
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[a-c0]", "b", false},  // a range only as [x-y]: here a, -, c, 0
      {"[a-c0]", "-", true},
      {"[^]", "^", true},  // "^" before "]" is listed
      {"[*]", "*", true},
      {"[*]", "x", false},
      // Alternatives, nested groups, and what follows a group.
      {"shop.(com|org)", "shop.org", true},
      {"shop.(com|org)", "shop.net", false},
      {"(www|shop).(com|org)", "SHOP.COM", true},
      {"(|www.)shop", "shop", true},  // an empty first alternative
      {"(|www.)shop", "www.shop", true},
      {"((a|b)c|d)x", "bcx", true},
      {"((a|b)c|d)x", "dx", true},
      {"((a|b)c|d)x", "cx", false},
      {"(a*|b)c", "aaac", true},
      // Escapes, the end, exclusions.
      {"*a\\*", "xa*", true},
      {"*a\\*", "xab", false},
      {"a\\*", "a*", false},  // no pattern: compared as written
      {"a\\*", "a\\*", true},
      {"abc$", "abc", true},
      {"ab$c", "abc", false},
      {"*.shop~www.shop", "img.shop", true},
      {"*.shop~www.shop", "www.shop", false},
      {"*~*.internal", "a.internal", false},
      {"*~*.internal", "a.shop", true},
      {"~x", "~x", true},  // a leading "~" is itself
      {"a\\~b", "a~b", false},
      {"*\\~b", "a~b", true},
      {"a^b", "a^b", true},
      {"a|b", "a|b", true},  // "|" outside a group is itself
      // Invalid expressions match nothing.
      {"[a", "a", false},
      {"(a|b", "a", false},
      {"a)", "a)", false},
      {"(a|)", "a", false},
      {"a~b~c", "a", false},
  };
  for (const auto& c : cases) {
    // Every row fails at the same source line, so the trace is what identifies the row. The first
    // operand must be a std::string, as two char pointers cannot be added.
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
    EXPECT_EQ(c.matches, matches(c.pattern, c.name));
  }
}

TEST(TavShellPattern, TellsExactHostsFromPatterns) {
  const struct {
    const char* pattern;
    TavShellPatternKind kind;
  } cases[] = {
      {"shop.example.org", TavShellPatternKind::kExact},
      {"www\\.shop", TavShellPatternKind::kExact},  // "\" alone is no pattern
      {"*.shop", TavShellPatternKind::kPattern},
      {"shop?", TavShellPatternKind::kPattern},
      {"shop.(com|org)", TavShellPatternKind::kPattern},
      {"a^b", TavShellPatternKind::kPattern},
      {"shop$", TavShellPatternKind::kPattern},
      {"*~a", TavShellPatternKind::kPattern},
      {"www[1-3]", TavShellPatternKind::kPattern},
      {"a]b", TavShellPatternKind::kInvalid},
      {"a)b", TavShellPatternKind::kInvalid},
      {"a\\", TavShellPatternKind::kInvalid},
      {"[]", TavShellPatternKind::kInvalid},
      {"[a\\]", TavShellPatternKind::kInvalid},
      {"()", TavShellPatternKind::kInvalid},
      {"a~b~c", TavShellPatternKind::kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(c.kind, kind(c.pattern));
  }
  // An exact host compares as written, "\" included.
  EXPECT_TRUE(matches("www\\.shop", "WWW\\.shop"));
  // The text is nine characters with its backslash and the name is eight, so reading "\." as an
  // escaped dot would wrongly make this true.
  EXPECT_FALSE(matches("www\\.shop", "www.shop"));
}

// The row "*.shop" against "*.SHOP" fixes the precedence: the star would match as a pattern too,
// yet the answer must be kExact. "a]b" is kInvalid as an expression and can still answer as text.
TEST(TavShellPattern, ExactAnswersAreToldFromPatternAnswers) {
  const struct {
    const char* host;
    const char* name;
    TavHostAnswer answer;
  } cases[] = {
      {"shop.example", "SHOP.example", TavHostAnswer::kExact},
      {"*.shop", "*.SHOP", TavHostAnswer::kExact},  // every host as text first
      {"*.shop", "img.shop", TavHostAnswer::kPattern},
      {"www[0-9].shop", "www5.shop", TavHostAnswer::kPattern},
      {"www[0-9].shop", "www5.shops", TavHostAnswer::kNone},
      {"www[0-9].shop", "xww5.shop", TavHostAnswer::kNone},
      {"a]b", "A]B", TavHostAnswer::kExact},  // invalid, still a text
      {"[a", "a", TavHostAnswer::kNone},
      {"*.shop~www.shop", "www.shop", TavHostAnswer::kNone},
      {"shop", "shop.example", TavHostAnswer::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " vs " + c.name);
    EXPECT_EQ(c.answer,
              tav_host_answers(c.host, strlen(c.host), c.name, strlen(c.name)));
  }
}

// Expressions that make a backtracking matcher try every split of the
// name: here each costs the length of the name times the length of the
// expression.
TEST(TavShellPattern, HostileExpressionsTakeLinearTime) {
  const std::string name(5000, 'a');
  // The name holds no "b", so the final "*b" can never match, and a backtracking matcher would
  // fail only after trying every placement of the 40 "a"s.
  std::string stars;
  for (int i = 0; i < 40; ++i) stars += "*a";
  stars += "*b";
  std::string groups;
  // Each group takes one "a" in two ways or two in a third, which gives 3^40 paths through the 40
  // groups, all stopped at the final "b".
  for (int i = 0; i < 40; ++i) groups += "(a|a|aa)";
  groups += "b";
  // Two levels of this would read "((a|a*)|a*)". With 200 levels the text has 200 + 1 + 800 = 1001
  // characters, and its parentheses balance.
  std::string nested;
  for (int i = 0; i < 200; ++i) nested += "(";
  nested += "a";
  for (int i = 0; i < 200; ++i) nested += "|a*)";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(matches(stars, name));
  // Dropping the last two characters removes "*b". What remains needs only 40 "a"s with the last
  // one at the end of the name, so it matches.
  EXPECT_TRUE(matches(stars.substr(0, stars.size() - 2), name));
  EXPECT_FALSE(matches(groups, name));
  EXPECT_TRUE(matches(nested, name));
  // The groups can take the whole name, but nothing is left for the added "b".
  EXPECT_FALSE(matches(nested + "b", name));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  // The limit covers all five matches together: about 2,500 pattern characters times 5,000 name
  // characters, some 12 million steps. It is checked only after they return, so an exponential
  // matcher would show as a test that hangs, not as a failure here.
  EXPECT_LT(seconds, 10.0);
}

}  // namespace
