/*
 * Runs tav_basename over a table of paths, then checks that its shared buffer serves a long name
 * followed by a short one.
 */
#include <kztav/tav_basename.h>

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(TavBasename, FollowsPosix) {
  const std::string longName(1000, 'n');
  struct Case {
    const char* path;
    std::string expected;
  } const cases[] = {
      {nullptr, "."},
      {"", "."},
      {"/", "/"},
      {"///", "/"},
      {"name", "name"},
      {"name/", "name"},
      {"name//", "name"},
      {"/srv/www", "www"},
      {"/srv/www/", "www"},
      {"srv//www//", "www"},
      {"./", "."},
      {"/srv/..", ".."},
      {"/srv/www/café", "café"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    EXPECT_EQ(c.expected, tav_basename(c.path));
  }
  // The buffer grows for a long name and still serves short ones.
  const std::string longPath = "/srv/" + longName + "/";
  // The name needs 1001 bytes with its terminator, more than any table case, so this call has to
  // grow the buffer.
  EXPECT_EQ(longName, tav_basename(longPath.c_str()));
  EXPECT_STREQ("x", tav_basename("/a/x"));
}

}  // namespace
