/*
 * Checks that tavmsg_init returns 0 for paths, a bare name, a trailing slash, the root, empty text
 * and null.
 */
#include <kztav/tav_msg.h>

#include <gtest/gtest.h>

namespace {

TEST(TavMsgInit, AcceptsAnyProgramText) {
  const char* const programs[] = {
      "/opt/q/bin/tav_apache_ls", "tav_iplanet_ls", "dir/", "/", "", nullptr};
  for (const char* program : programs) {
    SCOPED_TRACE(program != nullptr ? program : "(null)");
    EXPECT_EQ(0u, tavmsg_init(program, 1));
  }
}

}  // namespace
