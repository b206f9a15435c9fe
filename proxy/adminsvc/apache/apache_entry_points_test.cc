// Each entry point forwards to the path the program runs; what that path
// does is tested where it lives (alias_mapping_test.cc, vhost_select_test.cc,
// config_discovery_test.cc).
#include "apache_entry_points.h"

#include <string>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "test_files.h"

namespace {

// The name, port and root inside the VirtualHost block must not reach the outputs, which is why
// they differ from the main server's.
TEST(ApacheEntryPoints, GatherServerDetailsHandsOnTheMainServer) {
  TempTree tree;
  const std::string path =
      tree.file("httpd.conf",
                "ServerName shop:8080\nDocumentRoot www/\n"
                "<VirtualHost *:80>\nServerName blog\nDocumentRoot /b\n"
                "</VirtualHost>\n");
  TavLCPString root, name, port;
  EXPECT_EQ(0u, gatherServerDetails({path.c_str(), tree.root().c_str()}, root,
                                    name, port));
  // The relative "www/" comes back as a full path under the server root, without its final slash.
  EXPECT_EQ(tree.path("www"), root.getData());
  // One ServerName line feeds two outputs: "shop:8080" is split into "shop" and "8080".
  EXPECT_STREQ("shop", name.getData());
  EXPECT_STREQ("8080", port.getData());

  // A main file that cannot be read leaves the outputs alone.
  EXPECT_EQ(TAV_MSG_NOT_FOUND,
            gatherServerDetails({"/nonexistent/httpd.conf", "/nonexistent"},
                                root, name, port));
  EXPECT_STREQ("shop", name.getData());
}

TEST(ApacheEntryPoints, AliasStepsOfTheListing) {
  TavAliasTable table;
  ASSERT_EQ(0u, table.init(kTavAliasBuckets, true));
  ASSERT_EQ(0u, table.add(new TavLCPString("/icons"),
                          new TavLCPString("/usr/share/icons")));
  {
    StreamCapture out(stdout);
    EXPECT_EQ(0u, tav_apache_list_aliases(TavLCPString("/srv/www"), table,
                                          "/srv/www/"));
    // The listing path less the document root is "/", and "/icons" lies directly under it, so one
    // line is printed.
    EXPECT_EQ("<entry name=\"icons\" type=\"directory\"/>\n", out.text());
  }
  TavLCPString mapped("/srv/www/icons/a.png");
  EXPECT_EQ(0u,
            tav_apache_alias_mapping(TavLCPString("/srv/www"), table, &mapped));
  // Without "/srv/www" the path is "/icons/a.png"; the prefix "/icons" gives way to
  // "/usr/share/icons" and "/a.png" is kept.
  EXPECT_STREQ("/usr/share/icons/a.png", mapped.getData());
  // The call before replaced the path, so it is set anew, now to one that no alias prefix begins.
  ASSERT_TRUE(mapped.set("/srv/www/other"));
  EXPECT_EQ(0u,
            tav_apache_alias_mapping(TavLCPString("/srv/www"), table, &mapped));
  EXPECT_STREQ("/srv/www/other", mapped.getData());
}

}  // namespace
