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

// Past the first ten warnings of a code a run only counts them, and its
// end tells how many, once per code, where those records went; failure
// records are all written, muted ones neither written nor counted. The
// count starts again after it is told.
TEST(Report, WarningsPastTenOfAKindAreCountedAndToldOnce) {
  TempTree tree;
  uint32_t status = 0;
  kz_svc_routing(("FATAL:FILE:" + tree.path("run.log")).c_str(), &status);
  kz_svc_routing("ERROR:GOESTO:FATAL", &status);
  kz_svc_routing("WARNING:GOESTO:FATAL", &status);
  using G = TavMessageGroup;
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (const std::string& line : lines(text))
      if (line.find(part) != std::string::npos) ++n;
    return n;
  };
  tav_cap_records(true);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string before = tree.readFile("run.log");
    StreamCapture err(stderr);
    tav_set_report_channel(TavReportChannel::kLog);
    for (int i = 0; i < 25; ++i)
      TAV_REPORT(G::kConfiguration, TAV_MSG_INCLUDE_LOOP, "/a", i, "/b");
    for (int i = 0; i < 3; ++i)
      TAV_LOG(G::kListing, TAV_MSG_LINE_IGNORED, "/c", i, "why");
    for (int i = 0; i < 12; ++i)
      TAV_REPORT(G::kConfiguration, TAV_MSG_CONFIG_OPEN, "/x.conf", "x");
    {
      TavRecordsMuted muted;
      TAV_REPORT(G::kConfiguration, TAV_MSG_INCLUDE_LOOP, "/a", 0, "/b");
    }
    tav_set_report_channel(TavReportChannel::kStandardError);
    for (int i = 0; i < 14; ++i)
      TAV_REPORT(G::kConfiguration, TAV_MSG_INCLUDE_MISSING, "/d", i, "p");
    tav_report_left_out();
    const std::string log = tree.readFile("run.log").substr(before.size());
    const std::string text = err.text();
    EXPECT_EQ(10u, count(log, "WARNING 0x35e1e0f3 ")) << log;
    EXPECT_EQ(3u, count(log, "WARNING 0x35f02050 ")) << log;
    EXPECT_EQ(12u, count(log, "ERROR 0x35e1e0e9 ")) << log;
    EXPECT_EQ(10u, count(text, "[0x35e1e0f0]")) << text;
    const std::vector<std::string> told = lines(log);
    ASSERT_FALSE(told.empty());
    EXPECT_NE(std::string::npos,
              told.back().find(" WARNING 0x35f02130 tav_report.cc:"))
        << told.back();
    EXPECT_NE(std::string::npos,
              told.back().find(" tav_config: ... and 15 more records of "
                               "0x35e1e0f3 like those above: a run writes the "
                               "first 10 warnings of each kind."))
        << told.back();
    EXPECT_EQ(1u, count(log, "0x35f02130")) << log;
    EXPECT_EQ(1u, count(text, "... and 4 more records of 0x35e1e0f0")) << text;
  }
  tav_cap_records(false);
  tav_set_report_channel(TavReportChannel::kLog);
}

}  // namespace
