#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <kztav/tav_resolve.h>

#include "tav_internal.h"

namespace {

double secondsSince(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

TEST(TavResolveServerName, LocalhostResolves) {
  TavLCPString resolved("unchanged");
  ASSERT_EQ(0u, tav_resolve_server_name("localhost", resolved));
  EXPECT_STREQ("localhost", resolved.getData());
}

TEST(TavResolveServerName, FailuresLeaveTheResultAlone) {
  // ".invalid" is reserved: no resolver may answer for it. Whatever the
  // resolver does, the answer comes within the bound on the wait.
  const char* const names[] = {"no-such-host.invalid", "", nullptr};
  for (const char* name : names) {
    SCOPED_TRACE(name != nullptr ? name : "(null)");
    TavLCPString resolved("unchanged");
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const uint32_t rc = tav_resolve_server_name(name, resolved);
    EXPECT_LT(secondsSince(start), 3.0);
    EXPECT_TRUE(rc == TAV_MSG_RESOLVE_FAILED || rc == TAV_MSG_RESOLVE_TIMEOUT)
        << std::hex << rc;
    EXPECT_STREQ("unchanged", resolved.getData());
  }
}

TEST(TavResolveServerName, SlowResolverTimesOutAndCleansUpLater) {
  // A lookup that outlasts the wait is given up on at once; its thread
  // finishes later and releases what it shared with the caller.
  tavResolveTimingForTesting(100, 600);
  TavLCPString resolved("unchanged");
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const uint32_t rc = tav_resolve_server_name("localhost", resolved);
  const double waited = secondsSince(start);
  tavResolveTimingForTesting(2000, 0);
  EXPECT_EQ(TAV_MSG_RESOLVE_TIMEOUT, rc);
  EXPECT_LT(waited, 0.5);
  EXPECT_STREQ("unchanged", resolved.getData());
  EXPECT_EQ(1, tavResolveLookupsAlive());
  for (int i = 0; i < 300 && tavResolveLookupsAlive() != 0; ++i) usleep(10000);
  EXPECT_EQ(0, tavResolveLookupsAlive());

  // The normal wait is not disturbed by what went before.
  EXPECT_EQ(0u, tav_resolve_server_name("localhost", resolved));
  EXPECT_EQ(0, tavResolveLookupsAlive());
}

}  // namespace
