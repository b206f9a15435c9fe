#include "tav_url_prefix.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const TavRootSlash kApache = TavRootSlash::kPartOfRoot;
const TavRootSlash kIplanet = TavRootSlash::kStartsUrlPath;

TEST(UrlPrefix, UrlPathFollowsTheDocumentRoot) {
  const struct {
    const char* root;
    const char* listing;
    TavRootSlash rule;
    const char* url;
  } cases[] = {
      {"/srv/www", "/srv/www/cgi-bin", kIplanet, "/cgi-bin"},
      {"/srv/www", "/srv/www", kIplanet, ""},
      {"/srv/www", "/srv/www/", kIplanet, "/"},
      // A root written with a trailing "/" keeps the URL path's leading one.
      {"/srv/www/", "/srv/www/cgi-bin", kIplanet, "/cgi-bin"},
      {"/srv/www/", "/srv/www/", kIplanet, "/"},
      {"/", "/cgi-bin/x", kIplanet, "/cgi-bin/x"},
      // Never past the end of a listing path shorter than the root.
      {"/srv/www", "/srv", kIplanet, ""},
      // The other rule: the root's "/" goes with the root.
      {"/srv/www", "/srv/www/cgi-bin", kApache, "/cgi-bin"},
      {"/srv/www/", "/srv/www/cgi-bin", kApache, "cgi-bin"},
      // "/" alone is the file system's root: URL paths keep their "/".
      {"/", "/cgi-bin/x", kApache, "/cgi-bin/x"},
      {"/", "/", kApache, "/"},
      {"/srv/www", "/srv", kApache, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.listing);
    EXPECT_STREQ(c.url, tav_url_path(c.root, c.listing, c.rule));
  }
}

TEST(UrlPrefix, PrefixTakesAPathOnAComponentBoundary) {
  const struct {
    const char* path;
    const char* prefix;
    bool takes;
  } cases[] = {
      {"/cgi", "/cgi", true},
      {"/cgi/x", "/cgi", true},
      {"/cgi/", "/cgi", true},
      {"/cgi-bin/x", "/cgi", false},  // the next character is not "/"
      {"/cgi/x", "/cgi/", true},
      {"/cgi", "/cgi/", false},  // shorter than the prefix
      {"/cgi/", "/cgi/", true},
      {"/CGI/x", "/cgi", false},  // byte for byte
      {"/x", "/", true},          // "/" takes every path below it
      {"/", "/", true},
      {"", "/", false},  // the document root itself
      {"/a/b/c", "/a/b", true},
      {"/a", "/a/b", false},
      {"/x", "", false},  // an empty prefix takes nothing
      {"", "", false},
      // A document root is a prefix of listing paths like any other.
      {"/srv/www-private", "/srv/www", false},
      {"/srv/www/x", "/srv/www/", true},
      {"/etc", "/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " under " + c.prefix);
    EXPECT_EQ(c.takes, tav_prefix_takes(c.path, c.prefix, strlen(c.prefix)));
  }
}

// The iPlanet server's pfx2dir: a final "/" of the prefix does not open
// the paths below it; only a path that stops there or goes on at one more
// "/" is taken. Where the prefix does not end with "/", both rules agree.
TEST(UrlPrefix, PrefixWithAFinalSlashTakesNoMoreUnderTheServerRule) {
  const struct {
    const char* path;
    const char* prefix;
    bool takes;
  } cases[] = {
      {"/cgi/", "/cgi/", true},
      {"/cgi//x", "/cgi/", true},  // the next character is "/"
      {"/cgi/x", "/cgi/", false},
      {"/cgi", "/cgi/", false},
      {"/", "/", true},
      {"/x", "/", false},
      {"/cgi/x", "/cgi", true},
      {"/cgi-bin", "/cgi", false},
      {"/x", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " under " + c.prefix);
    EXPECT_EQ(c.takes, tav_prefix_takes(c.path, c.prefix, strlen(c.prefix),
                                        TavPrefixSlash::kNoExtraSlash));
  }
}

TEST(UrlPrefix, PrefixAddsADirectoryDirectlyBelowTheUrlDirectory) {
  const struct {
    const char* url;
    const char* prefix;
    const char* name;  // null: no directory line
  } cases[] = {
      {"", "/cgi-bin", "cgi-bin"},
      {"/", "/cgi-bin", "cgi-bin"},
      {"/", "/cgi-bin/", "cgi-bin"},
      {"/a", "/a/b/", "b"},
      {"/a/", "/a/b/", "b"},
      {"/a/", "/a/b", "b"},
      {"/", "/a/b/", nullptr},    // not directly below
      {"/ab", "/a/b/", nullptr},  // same length, other directory
      {"/x", "/a/b", nullptr},
      {"/a/b", "/a/b", nullptr},  // the prefix itself is listed, not added
      {"/a/b/c", "/a/b", nullptr},
      {"/", "/", nullptr},  // "/" names no directory
      {"", "/", nullptr},
      {"/a", "/a//", nullptr},  // an empty name is no directory
      {"", "//", nullptr},
      {"", "cgi", nullptr},     // no "/" at all
      {"", "", nullptr},        // "Alias / ..." arrives as an empty prefix
      {"/A", "/a/b", nullptr},  // byte for byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " with " + c.prefix);
    size_t length = 99;
    const char* name = tav_prefix_child_name(c.url, strlen(c.url), c.prefix,
                                             strlen(c.prefix), &length);
    if (c.name == nullptr) {
      EXPECT_EQ(nullptr, name);
    } else {
      ASSERT_NE(nullptr, name);
      EXPECT_EQ(c.name, std::string(name, length));
    }
  }
}

TEST(UrlPrefix, ChoiceAmongPrefixesThatTakeThePath) {
  // Lengths of the prefixes that take the path, in the server's order; the
  // expected choice is the index of the one that decides, and `settledAt`
  // the offer after which later ones need not be looked at (-1: never).
  const struct {
    TavPrefixMatch rule;
    std::vector<size_t> lengths;
    int chosen;
    int settledAt;
  } cases[] = {
      {TavPrefixMatch::kLongest, {2, 4, 3}, 1, -1},
      {TavPrefixMatch::kLongest, {4, 4}, 0, -1},  // equal: the first met
      {TavPrefixMatch::kLongest, {1}, 0, -1},
      {TavPrefixMatch::kFirst, {2, 4, 3}, 0, 0},
      {TavPrefixMatch::kFirst, {4, 4}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    TavPrefixChoice choice(c.rule);
    EXPECT_FALSE(choice.made());
    int chosen = -1;
    int settledAt = -1;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      if (choice.offer(c.lengths[i])) chosen = static_cast<int>(i);
      if (settledAt < 0 && choice.settled()) settledAt = static_cast<int>(i);
    }
    EXPECT_TRUE(choice.made());
    EXPECT_EQ(c.chosen, chosen);
    EXPECT_EQ(c.settledAt, settledAt);
  }
}

}  // namespace
