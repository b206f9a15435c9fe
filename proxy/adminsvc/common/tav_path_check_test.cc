/*
 * Checks the three path functions against tables of literal paths, one case a row. Each loop
 * labels its rows, so that a failure names the paths behind it. The rows pin how the functions
 * differ over "..": judging refuses it after the root, tidying keeps it and cleaning resolves it.
 */
#include "tav_path_check.h"

#include <gtest/gtest.h>

namespace {

// The verdict rests on what follows the root: after /srv/www, "-private" does not start at a
// component boundary, while "/../../etc" does but holds "..". Any ".." there is refused, even
// where the path would end inside the root again, as /srv/www/a/../b would.
TEST(ListingPathCheck, AdmitsOnlyPathsInsideTheRoot) {
  struct Case {
    const char* root;
    const char* path;
    TavPathVerdict verdict;
  } cases[] = {
      {"/srv/www", "/srv/www", TavPathVerdict::kInside},
      {"/srv/www", "/srv/www/", TavPathVerdict::kInside},
      {"/srv/www", "/srv/www/icons/a.gif", TavPathVerdict::kInside},
      // not on a boundary
      {"/srv/www", "/srv/www-private", TavPathVerdict::kOutside},
      {"/srv/www", "/srv/wwwx/a", TavPathVerdict::kOutside},
      {"/srv/www/", "/srv/www/x", TavPathVerdict::kInside},  // root ends "/"
      {"/", "/etc", TavPathVerdict::kInside},
      // shorter than the root
      {"/srv/www", "/srv/ww", TavPathVerdict::kOutside},
      // letter case counts
      {"/srv/www", "/srv/WWW/a", TavPathVerdict::kOutside},
      {"/srv/www", "/srv/www/..", TavPathVerdict::kParent},  // climbs out
      {"/srv/www", "/srv/www/../../etc", TavPathVerdict::kParent},
      {"/srv/www", "/srv/www/a/../../x", TavPathVerdict::kParent},
      {"/srv/www/", "/srv/www/..", TavPathVerdict::kParent},
      // a name, not ".."
      {"/srv/www", "/srv/www/..a/b", TavPathVerdict::kInside},
      {"/srv/www", "/srv/www/a../b", TavPathVerdict::kInside},
      {"/srv/www", "/srv/www/.../b", TavPathVerdict::kInside},
      {"/srv/www", "/srv/www/./b", TavPathVerdict::kInside},
      // the root is as written
      {"/srv/../www", "/srv/../www/a", TavPathVerdict::kInside},
      // no document root
      {"", "/srv/www", TavPathVerdict::kOutside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " | " + c.path);
    // A row gives the root first but the call takes the listing path first. Both are const char*,
    // so a swap would still compile.
    EXPECT_EQ(c.verdict, tav_judge_listing_path(c.path, c.root));
  }
}

// A final "." leaves a final "/", so "/srv/www/shop/." ends in "shop/". "./" has no component left
// and becomes a bare ".", which keeps a path that was not empty from turning into an empty one.
TEST(TidyPath, AsAWebServerTakesAUrlPath) {
  struct Case {
    const char* path;
    const char* tidy;
  } cases[] = {
      {"/srv/www/shop", "/srv/www/shop"},
      {"/srv//www///shop", "/srv/www/shop"},
      {"//srv/www", "/srv/www"},
      {"/srv/./www/./shop", "/srv/www/shop"},
      {"/srv/www/shop/", "/srv/www/shop/"},
      {"/srv/www/shop//", "/srv/www/shop/"},
      {"/srv/www/shop/.", "/srv/www/shop/"},
      {"/srv/www/./", "/srv/www/"},
      // ".." stays, to be refused; names with dots are names.
      {"/srv/www/../etc", "/srv/www/../etc"},
      {"/srv/www/.a/..b/...", "/srv/www/.a/..b/..."},
      {"/", "/"},
      {"//", "/"},
      {"/.", "/"},
      {"", ""},
      {"a//b", "a/b"},
      {"./", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TavLCPString out;
    ASSERT_EQ(0u, tav_tidy_path(c.path, &out));
    EXPECT_STREQ(c.tidy, out.getData());
  }
}

// For "ws" with "../../docs/../..", the first ".." takes "ws" away and the second, with nothing
// left to take, is kept. "docs" is then added and removed again, and the last ".." is kept too,
// giving "../..". Under an absolute base such surplus ".." components vanish at "/".
TEST(CleanPath, LexicalFormRelativeToABase) {
  struct Case {
    const char* base;
    const char* path;
    const char* clean;
  } cases[] = {
      {"/ws/https-a/config", "../docs", "/ws/https-a/docs"},
      {"/ws/https-a/config", "/srv/www", "/srv/www"},  // absolute: no base
      {"/ws/./https-a/config", "./docs/", "/ws/https-a/config/docs"},
      {"/ws/https-a/config", "..//../x/./y/..", "/ws/x"},
      {"/ws/config", "../../../..", "/"},         // no climbing past the root
      {"/ws/config", "../../../../etc", "/etc"},
      {"/", "", "/"},
      {"//srv//", "www//", "/srv/www"},
      {"/srv", "/a/b/../../..", "/"},
      {"/srv", "..a/b..", "/srv/..a/b.."},     // names, not ".."
      {"ws/config", "../docs", "ws/docs"},     // a relative base stays so
      {"ws", "../../docs", "../docs"},
      {"ws", "../../docs/../..", "../.."},
      {"ws", "..", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " | " + c.path);
    TavLCPString out;
    ASSERT_EQ(0u, tav_clean_path(c.base, c.path, &out));
    EXPECT_STREQ(c.clean, out.getData());
  }
}

}  // namespace
