#include "tav_report.h"

#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>
#include <kztav/tav_file.h>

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
    const char* path = "/x/httpd.conf";
    const char* why = "Is a directory";
    // On one line: compilers differ in the __LINE__ of a macro call that
    // spans lines.
    using G = TavMessageGroup;
    const int line = __LINE__ + 1;
    TAV_REPORT(G::kConfiguration, TAV_MSG_CONFIG_OPEN, path, why);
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
  TAV_LOG(TavMessageGroup::kListing, TAV_MSG_OUTPUT_FAILED, "standard output",
          "No space left on device");
  EXPECT_EQ("", err.text());
  EXPECT_NE(std::string::npos, tree.readFile("run.log").find(" tav: "));
  tav_set_report_channel(TavReportChannel::kLog);
}

// The support library's warnings take the way of every record once
// start-up has pointed its hook here: logged whatever the channel, and not
// at all while records are muted.
TEST(Report, PlatformWarningsAreLoggedAndMutedLikeEveryRecord) {
  TempTree tree;
  uint32_t status = 0;
  kz_svc_routing(("FATAL:FILE:" + tree.path("run.log")).c_str(), &status);
  kz_svc_routing("WARNING:GOESTO:FATAL", &status);
  tav_set_report_channel(TavReportChannel::kStandardError);
  tav_take_platform_reports();
  StreamCapture err(stderr);
  int reported = 0;
  {
    TavRecordsMuted muted;
    tav_report_nul_line("/x/obj.conf", 3, &reported);
  }
  EXPECT_EQ("", tree.readFile("run.log"));
  tav_report_nul_line("/x/obj.conf", 4, &reported);
  const std::vector<std::string> log = lines(tree.readFile("run.log"));
  ASSERT_EQ(1u, log.size());
  EXPECT_NE(std::string::npos,
            log[0].find(" WARNING 0x35f02050 tav_report.cc:"))
      << log[0];
  EXPECT_NE(std::string::npos,
            log[0].find(" tav_config: \"/x/obj.conf\", line 4, is ignored: "
                        "it holds a NUL byte."))
      << log[0];
  EXPECT_EQ("", err.text());
  tav_set_report_channel(TavReportChannel::kLog);
}

// A failure record is counted once, and shown on standard error once: by
// the echo when it went to the log, by itself when it went there anyway.
// Warnings are neither; nothing is while records are muted.
TEST(Report, FailuresAreCountedAndShownOnceOnStandardError) {
  TempTree tree;
  const struct {
    const char* what;
    TavReportChannel channel;
    bool echo;
    const char* log;  // under the tree
    uint32_t code;
    bool muted;
    unsigned counted;
    size_t shown;  // lines with the code on standard error
  } cases[] = {
      {"logged", TavReportChannel::kLog, false, "run.log", TAV_MSG_CONFIG_OPEN,
       false, 1, 0},
      {"logged and echoed", TavReportChannel::kLog, true, "run.log",
       TAV_MSG_CONFIG_OPEN, false, 1, 1},
      {"the log cannot be opened", TavReportChannel::kLog, true, "no/run.log",
       TAV_MSG_CONFIG_OPEN, false, 1, 1},
      {"on standard error already", TavReportChannel::kStandardError, true,
       "run.log", TAV_MSG_CONFIG_OPEN, false, 1, 1},
      {"a warning", TavReportChannel::kLog, true, "run.log",
       TAV_MSG_INCLUDE_LOOP, false, 0, 0},
      {"muted", TavReportChannel::kLog, true, "run.log", TAV_MSG_CONFIG_OPEN,
       true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t status = 0;
    kz_svc_routing(("FATAL:FILE:" + tree.path(c.log)).c_str(), &status);
    kz_svc_routing("ERROR:GOESTO:FATAL", &status);
    kz_svc_routing("WARNING:GOESTO:FATAL", &status);
    tav_set_report_channel(c.channel);
    tav_echo_failures(c.echo);
    const unsigned before = tav_failure_records();
    StreamCapture err(stderr);
    const auto report = [&c] {
      if (c.code == TAV_MSG_INCLUDE_LOOP) {
        TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_INCLUDE_LOOP, "/a",
                   1, "/b");
      } else {
        TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN,
                   "/x.conf", "x");
      }
    };
    if (c.muted) {
      TavRecordsMuted muted;
      report();
    } else {
      report();
    }
    const std::string text = err.text();
    EXPECT_EQ(c.counted, tav_failure_records() - before);
    char hex[16];
    snprintf(hex, sizeof hex, "0x%08x", c.code);
    size_t shown = 0;
    for (const std::string& line : lines(text))
      if (line.find(hex) != std::string::npos) ++shown;
    EXPECT_EQ(c.shown, shown) << text;
  }
  tav_echo_failures(false);
  tav_set_report_channel(TavReportChannel::kLog);
}

}  // namespace
