#include "tav_report.h"

#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "test_files.h"

namespace {

// Reports one message on each channel, with the log routed into a
// temporary tree, and checks where it went and what it carried.
TEST(Report, GoesWhereTheRunsChannelSays) {
  TempTree tree;
  uint32_t status = 0;
  kz_svc_routing(("FATAL:FILE:" + tree.path("run.log")).c_str(), &status);
  kz_svc_routing("ERROR:GOESTO:FATAL", &status);

  const struct {
    TavReportChannel channel;
    bool inLog;
  } cases[] = {
      {TavReportChannel::kLog, true},
      {TavReportChannel::kStandardError, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inLog ? "log" : "standard error");
    tav_set_report_channel(c.channel);
    const std::string before = tree.readFile("run.log");
    StreamCapture err(stderr);
    const int line = __LINE__ + 1;
    TAV_REPORT(TavMessageGroup::kConfiguration, "%s%s", TAV_MSG_CONFIG_OPEN,
               "/x/httpd.conf", "Is a directory");
    const std::string logged = tree.readFile("run.log").substr(before.size());
    const std::string printed = err.text();
    const std::string& there = c.inLog ? logged : printed;
    EXPECT_NE(std::string::npos, there.find("\"/x/httpd.conf\"")) << there;
    EXPECT_NE(std::string::npos, there.find("0x35e1e0e9")) << there;
    EXPECT_EQ("", c.inLog ? printed : logged);
    if (c.inLog) {
      // The record names the reporting line and the configuration handle.
      const std::string site = "tav_report_test.cc:" + std::to_string(line);
      EXPECT_NE(std::string::npos, logged.find(site + " tav_config: "))
          << logged;
    }
  }
  tav_set_report_channel(TavReportChannel::kLog);
}

TEST(Report, LogIgnoresTheChannel) {
  TempTree tree;
  uint32_t status = 0;
  kz_svc_routing(("FATAL:FILE:" + tree.path("run.log")).c_str(), &status);
  kz_svc_routing("ERROR:GOESTO:FATAL", &status);
  tav_set_report_channel(TavReportChannel::kStandardError);
  StreamCapture err(stderr);
  TAV_LOG(TavMessageGroup::kListing, "%s%s", TAV_MSG_OUTPUT_FAILED,
          "standard output", "No space left on device");
  EXPECT_EQ("", err.text());
  EXPECT_NE(std::string::npos, tree.readFile("run.log").find(" tav: "));
  tav_set_report_channel(TavReportChannel::kLog);
}

}  // namespace
