#include "tav_name_index.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "counting_allocator.h"

namespace {

uint32_t find(const TavNameIndex& index, const std::string& name) {
  return index.find(name.data(), name.size());
}

TEST(NameIndex, FindsEveryNameAsItsRuleComparesThem) {
  TavNameIndex exact(TavNameIndex::Case::kExact);
  TavNameIndex folded(TavNameIndex::Case::kIgnoreAscii);
  EXPECT_EQ(TavNameIndex::kNone, find(exact, "a"));  // nothing filed yet
  for (TavNameIndex* index : {&exact, &folded}) {
    ASSERT_EQ(0u, index->set("Shop", 4, 1));
    ASSERT_EQ(0u, index->set("shop.example", 12, 2));
    ASSERT_EQ(0u, index->set("", 0, 3));
    ASSERT_EQ(0u, index->set("\xc3\x84", 2, 4));
  }
  EXPECT_EQ(1u, find(exact, "Shop"));
  EXPECT_EQ(TavNameIndex::kNone, find(exact, "shop"));
  EXPECT_EQ(1u, find(folded, "sHOP"));
  EXPECT_EQ(2u, find(folded, "SHOP.EXAMPLE"));
  EXPECT_EQ(3u, find(folded, ""));
  // An empty name may come as a null pointer.
  EXPECT_EQ(3u, exact.find(nullptr, 0));
  // Only ASCII letters fold: the bytes of U+00C4 are not those of U+00E4.
  EXPECT_EQ(4u, find(folded, "\xc3\x84"));
  EXPECT_EQ(TavNameIndex::kNone, find(folded, "\xc3\xa4"));
  EXPECT_EQ(TavNameIndex::kNone, find(folded, "Sho"));
  EXPECT_EQ(TavNameIndex::kNone, find(folded, "Shop."));

  // Filed again: the new number; kNone takes it out.
  ASSERT_EQ(0u, folded.set("SHOP", 4, 7));
  EXPECT_EQ(7u, find(folded, "shop"));
  ASSERT_EQ(0u, folded.set("shop", 4, TavNameIndex::kNone));
  EXPECT_EQ(TavNameIndex::kNone, find(folded, "Shop"));
  ASSERT_EQ(0u, folded.set("Shop", 4, 8));
  EXPECT_EQ(8u, find(folded, "shop"));
  EXPECT_EQ(4u, folded.size());
}

TEST(NameIndex, GrowsWithoutLosingANameAndReleasesEverything) {
  CountingAllocator blocks;
  {
    TavNameIndex index(TavNameIndex::Case::kIgnoreAscii, &blocks);
    for (uint32_t i = 0; i < 20000; ++i) {
      const std::string name = "module_" + std::to_string(i);
      ASSERT_EQ(0u, index.set(name.data(), name.size(), i));
    }
    for (uint32_t i = 0; i < 20000; i += 7)
      EXPECT_EQ(i, find(index, "MODULE_" + std::to_string(i)));
    EXPECT_EQ(TavNameIndex::kNone, find(index, "module_20000"));
  }
  EXPECT_EQ(0, blocks.live());
  EXPECT_EQ(0, blocks.doubleFrees);
}

TEST(NameIndex, FailedAllocationsAreReportedAndLeakNothing) {
  // Every request that can fail, in turn: the first block, a key, its text,
  // its table entry, the larger table of a growth.
  for (int granted = 0; granted < 400; ++granted) {
    CountingAllocator blocks;
    blocks.failAfter = granted;
    bool failed = false;
    {
      TavNameIndex index(TavNameIndex::Case::kExact, &blocks);
      for (int i = 0; i < 300 && !failed; ++i) {
        const std::string name = "n" + std::to_string(i);
        const uint32_t rc = index.set(name.data(), name.size(), 1);
        if (rc != 0) {
          EXPECT_EQ(TAV_MSG_NO_MEMORY, rc);
          failed = true;
        }
      }
    }
    EXPECT_EQ(0, blocks.live()) << granted;
    EXPECT_EQ(0, blocks.doubleFrees) << granted;
    if (!failed) break;
  }
}

}  // namespace
