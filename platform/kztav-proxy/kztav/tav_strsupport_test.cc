/*
 * Checks that comparing and hashing stop at the given length and tell differing bytes apart.
 */
#include <kztav/tav_strsupport.h>

#include <gtest/gtest.h>

TEST(TavStrcmp, ComparesBytesExactly) {
  EXPECT_EQ(0, tav_strcmp.compare("abc", "abd", 2));
  EXPECT_LT(tav_strcmp.compare("abc", "abd", 3), 0);
  EXPECT_GT(tav_strcmp.compare("Shop", "SHOP", 4), 0);
  EXPECT_EQ(0, tav_strcmp.compare("x", "y", 0));
}

TEST(TavStringHasher, EqualTextsHashEqually) {
  // Length 4 ends "shopping" after "shop", so both calls hash identical bytes.
  EXPECT_EQ(tav_string_hasher.hash("shop", 4),
            tav_string_hasher.hash("shopping", 4));
  EXPECT_NE(tav_string_hasher.hash("shop", 4),
            tav_string_hasher.hash("shoq", 4));
}
