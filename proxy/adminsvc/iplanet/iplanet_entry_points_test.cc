// Each entry point forwards to the path the program runs; what that path
// does is tested where it lives (object_file_test.cc, virtual_server_test.cc,
// the server.xml readers' tests).
#include "iplanet_entry_points.h"

#include <string>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "tav_install_dir.h"
#include "tav_report.h"
#include "test_files.h"

namespace {

TEST(IplanetEntryPoints, LocateConfigDetailsForwardsTheLookup) {
  // A test has no install tree: the lookup of the install directory fails,
  // and its code comes back with both strings unchanged.
  tav_set_report_channel(TavReportChannel::kStandardError);
  StreamCapture err(stderr);
  TavLCPString installDir;
  const uint32_t lookup = tav_load_install_directory(&installDir);
  ASSERT_NE(0u, lookup);
  TavLCPString objectFile("o"), documentRoot("d");
  EXPECT_EQ(lookup,
            tav_locate_config_details("shop", &objectFile, &documentRoot));
  EXPECT_STREQ("o", objectFile.getData());
  EXPECT_STREQ("d", documentRoot.getData());
  tav_set_report_channel(TavReportChannel::kLog);
}

TEST(IplanetEntryPoints, ObjectFileStepsOfTheListing) {
  TempTree tree;
  tree.writeFile("www/index.html", "x");
  tree.writeFile("mapped/a.png", "x");
  const std::string objectFile = tree.file(
      "obj.conf",
      "<Object name=\"default\">\nNameTrans fn=pfx2dir from=/pics dir=" +
          tree.path("mapped") + "\n</Object>\n");
  const std::string root = tree.path("www");
  {
    StreamCapture out(stdout);
    EXPECT_EQ(0u, tav_process_object_file("shop", objectFile.c_str(),
                                          root.c_str(), root.c_str(), true));
    EXPECT_EQ(
        "<entry name=\"pics\" type=\"directory\"/>\n"
        "<entry name=\"index.html\" type=\"file\"/>\n",
        out.text());
  }
  // One mapping: handled only when its prefix takes the path.
  TavLCPString prefix("/pics");
  TavLCPString dir(tree.path("mapped").c_str());
  int handled = -1;
  StreamCapture out(stdout);
  EXPECT_EQ(0u, tav_process_pfx2dir_entry(root.c_str(), (root + "/x").c_str(),
                                          prefix, dir, false, &handled));
  EXPECT_EQ(0, handled);
  EXPECT_EQ(0u, tav_process_pfx2dir_entry(root.c_str(),
                                          (root + "/pics/a.png").c_str(),
                                          prefix, dir, false, &handled));
  EXPECT_EQ(1, handled);
  EXPECT_EQ("<entry name=\"a.png\" type=\"file\"/>\n", out.text());
}

}  // namespace
