#include "tav_path_check.h"

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

namespace {

TEST(ListingPathCheck, AdmitsOnlyPathsInsideTheRoot) {
  struct Case {
    const char* root;
    const char* path;
    bool admitted;
  } cases[] = {
      {"/srv/www", "/srv/www", true},
      {"/srv/www", "/srv/www/", true},
      {"/srv/www", "/srv/www/icons/a.gif", true},
      {"/srv/www", "/srv/www-private", false},  // not on a boundary
      {"/srv/www", "/srv/wwwx/a", false},
      {"/srv/www/", "/srv/www/x", true},  // root ends with "/"
      {"/", "/etc", true},
      {"/srv/www", "/srv/ww", false},      // shorter than the root
      {"/srv/www", "/srv/WWW/a", false},   // letter case counts
      {"/srv/www", "/srv/www/..", false},  // climbs out
      {"/srv/www", "/srv/www/../../etc", false},
      {"/srv/www", "/srv/www/a/../../x", false},
      {"/srv/www/", "/srv/www/..", false},
      {"/srv/www", "/srv/www/..a/b", true},  // a name, not ".."
      {"/srv/www", "/srv/www/a../b", true},
      {"/srv/www", "/srv/www/.../b", true},
      {"/srv/www", "/srv/www/./b", true},
      {"/srv/../www", "/srv/../www/a", true},  // the root is as written
      {"", "/srv/www", false},                 // no document root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " | " + c.path);
    EXPECT_EQ(c.admitted ? 0u : TAV_MSG_NOT_FOUND,
              tav_check_listing_path(c.path, c.root));
  }
}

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
