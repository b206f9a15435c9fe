#include "tav_install_dir.h"

#include <string>

#include <gtest/gtest.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_internal.h>

#include "counting_allocator.h"
#include "tav_report.h"
#include "test_files.h"

namespace {

// Where quorvel.conf lies is unknown when the program's own location
// cannot be read: the run fails with a record that says so, and memory
// that runs out on the way is the memory code, without a record of its own
// (the run's end gives one). Never another install's quorvel.conf.
TEST(InstallDirectory, AnInstallTreeThatCannotBeLocatedFailsTheRun) {
  TempTree tree;
  tree.symlink(tree.path("loop"), "loop");
  uint32_t status = 0;
  kz_svc_routing(("FATAL:FILE:" + tree.path("run.log")).c_str(), &status);
  kz_svc_routing("ERROR:GOESTO:FATAL", &status);
  CountingAllocator noMemory;
  noMemory.failAfter = 0;
  const struct {
    const char* what;
    std::string link;
    TavAllocator* allocator;
    uint32_t code;
    std::string record;  // "" for none
  } cases[] = {
      {"its location behind a loop of links", tree.path("loop/exe"), nullptr,
       TAV_MSG_NOT_FOUND, "ERROR 0x35f02129 tav_install_dir.cc:"},
      {"memory runs out", tree.path("loop/exe"), &noMemory, TAV_MSG_NO_MEMORY,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = tree.readFile("run.log");
    tavLocateInstallTreeForTesting(c.link.c_str(), c.allocator);
    TavLCPString installDir;
    EXPECT_EQ(c.code, tav_load_install_directory(&installDir));
    const std::string logged = tree.readFile("run.log").substr(before.size());
    if (c.record.empty()) {
      EXPECT_EQ("", logged);
    } else {
      EXPECT_NE(std::string::npos, logged.find(c.record)) << logged;
      EXPECT_NE(std::string::npos,
                logged.find("The install tree cannot be located: "
                            "\"/proc/self/exe\" cannot be read (Too many "
                            "levels of symbolic links)."))
          << logged;
    }
    tavLocateInstallTreeForTesting(nullptr);
  }
}

}  // namespace
