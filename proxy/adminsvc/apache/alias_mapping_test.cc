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

std::string mapPath(const std::vector<Alias>& aliases, const char* path) {
  TavAliasTable table;
  fill(table, aliases);
  TavLCPString mapped(path);
  EXPECT_EQ(tav_apache_alias_mapping(TavLCPString("/srv/www"), table, &mapped),
            0u);
  return mapped.getData();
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

std::string listAliases(const std::vector<Alias>& aliases, const char* path) {
  TavAliasTable table;
  fill(table, aliases);
  StreamCapture out(stdout);
  EXPECT_EQ(tav_apache_list_aliases(TavLCPString("/srv/www"), table, path), 0u);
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
