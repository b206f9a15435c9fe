#include "alias_mapping.h"

#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

struct Alias {
  const char* prefix;
  const char* dir;
};

// Filed in the order given, as the configuration reader would.
void fill(TavAliasTable& table, const std::vector<Alias>& aliases) {
  ASSERT_EQ(table.init(kTavAliasBuckets, true), 0u);
  for (const Alias& a : aliases)
    ASSERT_EQ(table.add(new TavLCPString(a.prefix), new TavLCPString(a.dir)),
              0u);
}

// What a listing of `path` in the web space of the document root /srv/www
// with `aliases` does: the steps of the listing pipeline that walk the
// mappings (tav_web_space.h), without the directory listing after them.
std::string walk(const std::vector<Alias>& aliases, const char* path,
                 unsigned steps) {
  TavAliasTable table;
  fill(table, aliases);
  const TavWebSpace space = tav_apache_web_space("/srv/www", table);
  TavPrefixPass pass(space, path, steps);
  EXPECT_EQ(0u, pass.walk(space));
  return pass.chosen() ? pass.mappedPath().getData() : path;
}

// The path a listing of `path` lists.
std::string mapPath(const std::vector<Alias>& aliases, const char* path) {
  return walk(aliases, path, TavPrefixPass::kChoose);
}

TEST(AliasMapping, LongestPrefixOnComponentBoundaries) {
  const std::vector<Alias> icons = {{"/icons", "/usr/share/icons"}};
  struct Case {
    std::vector<Alias> aliases;
    const char* path;
    const char* mapped;
  } cases[] = {
      {icons, "/srv/www", "/srv/www"},
      {icons, "/srv/www/", "/srv/www/"},
      {icons, "/srv/www/icons", "/usr/share/icons"},
      {icons, "/srv/www/icons/", "/usr/share/icons/"},
      {icons, "/srv/www/icons/small/a.gif", "/usr/share/icons/small/a.gif"},
      {icons, "/srv/www/iconsextra", "/srv/www/iconsextra"},
      {icons, "/srv/www/ICONS", "/srv/www/ICONS"},
      {icons, "/srv/www/img/icons", "/srv/www/img/icons"},
      {{{"/a", "/dir-a"}, {"/a/b", "/dir-ab"}}, "/srv/www/a/b/c", "/dir-ab/c"},
      {{{"/a/b", "/dir-ab"}, {"/a", "/dir-a"}}, "/srv/www/a/b/c", "/dir-ab/c"},
      {{{"/a", "/dir-a"}, {"/a/b", "/dir-ab"}}, "/srv/www/a/bc", "/dir-a/bc"},
      // A prefix that keeps its final "/" matches what follows it directly.
      {{{"/a/", "/dir-a/"}}, "/srv/www/a/x", "/dir-a/x"},
      // "Alias / ..." arrives as an empty prefix and is never chosen.
      {{{"", "/elsewhere"}}, "/srv/www/x", "/srv/www/x"},
      // Equal prefixes: the one met first (filed last) wins.
      {{{"/a", "/first"}, {"/a", "/second"}}, "/srv/www/a/x", "/second/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mapPath(c.aliases, c.path), c.mapped);
  }
}

// The alias lines a listing of `path` prints before the directory's own.
std::string listAliases(const std::vector<Alias>& aliases, const char* path) {
  StreamCapture out(stdout);
  walk(aliases, path, TavPrefixPass::kPrintChildren);
  return out.text();
}

std::string line(const char* name) {
  return std::string("<entry name=\"") + name + "\" type=\"directory\"/>\n";
}

TEST(ListAliases, AliasesDirectlyUnderTheListedDirectory) {
  const std::vector<Alias> icons = {{"/icons", "/usr/share/icons"}};
  const std::vector<Alias> nested = {
      {"/a/b", "/x"}, {"/a/b/c", "/y"}, {"/b", "/z"}};
  EXPECT_EQ(listAliases(icons, "/srv/www"), line("icons"));
  EXPECT_EQ(listAliases(icons, "/srv/www/"), line("icons"));
  EXPECT_EQ(listAliases(icons, "/srv/www/icons"), "");
  EXPECT_EQ(listAliases(nested, "/srv/www/a"), line("b"));
  EXPECT_EQ(listAliases(nested, "/srv/www/a/"), line("b"));
  EXPECT_EQ(listAliases(nested, "/srv/www/a/b"), line("c"));
  EXPECT_EQ(listAliases(nested, "/srv/www/ab"), "");
  EXPECT_EQ(listAliases(nested, "/srv/www"), line("b"));
  // A prefix written with its final "/" doubled keeps one; it still names
  // the directory before it. A prefix with no "/" and the empty prefix of
  // "Alias / ..." never show.
  EXPECT_EQ(listAliases({{"/a/", "/x"}, {"foo", "/y"}, {"", "/z"}}, "/srv/www"),
            line("a"));
}

TEST(ListAliases, EqualPrefixesAreListedEachTime) {
  EXPECT_EQ(listAliases({{"/a", "/one"}, {"/a", "/two"}}, "/srv/www"),
            line("a") + line("a"));
}

}  // namespace
