/*
 * Exercises the chained hash table with string keys and values: bucket choice, visiting order,
 * lookup, ownership and allocation failure. Tables get their buckets from init() before entries
 * are added, and the helpers below turn an iteration into comparable text or manufacture keys that
 * collide. The ownership and allocation tests count live blocks through a counting allocator
 * declared ahead of the tables, so it outlives them and can be checked once their destructors have
 * run.
 */
#include <quorvel/tav_hash_table.h>
#include <quorvel/tav_string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counting_allocator.h"

typedef TavHashTable<TavLCPString, TavLCPString> AliasTable;

// Reaches the private bucket() through the table's friend declaration. That declaration names a
// template in the global namespace, so this one has to stay outside the unnamed namespace.
template <class K, class V>
class TavHashTableTestPeer {
 public:
  // The table must have buckets already, because the index is a remainder by their count.
  static unsigned bucket(const TavHashTable<K, V>& t, unsigned hash) {
    return t.bucket(hash);
  }
};
typedef TavHashTableTestPeer<TavLCPString, TavLCPString> Peer;

namespace {

// "key=value" for every entry, in visiting order.
std::vector<std::string> visit(AliasTable& table) {
  std::vector<std::string> seen;
  // The end iterator holds a null entry, and the loop stops when advancing past the last chain
  // leaves the same null.
  for (AliasTable::Iterator it = table.begin(); it != table.end(); it++)
    seen.push_back(std::string(it.key()->getData()) + "=" +
                   (it.value() ? it.value()->getData() : "(null)"));
  return seen;
}

// `n` distinct key texts that fall into the same bucket of `table`.
std::vector<std::string> collidingKeys(const AliasTable& table, int n) {
  // Needs an initialised table and n of at least 1. The search ends by the pigeonhole principle:
  // with 31 buckets and n = 3, at most 63 keys are tried. Keys come back in the order they were
  // generated.
  std::vector<std::vector<std::string>> byBucket(table.bucketCount());
  for (int i = 0;; ++i) {
    std::string key = "/k" + std::to_string(i);
    TavLCPString s(key.c_str());
    auto& slot = byBucket[Peer::bucket(table, s.hash())];
    slot.push_back(key);
    if (static_cast<int>(slot.size()) == n) return slot;
  }
}

TEST(TavHashTable, BucketFoldsTheHashForSmallTables) {
  // The bucket counts cover the four folding ranges. For 31 buckets, 0x12345678 has its low byte
  // 0x78 xored with 0x12, 0x34 and 0x56, giving 0x12345608, which leaves 3. For 1000, the upper
  // half is folded in, giving 0x1234444C and 244. For 100000, 0x12 shifted left by 4 is xored in,
  // giving 0x12345758 and 20120. For 16777216 the hash is unchanged.
  struct Case {
    unsigned buckets, hash, expected;
    // clang-format off
  } cases[] = {
      {31, 0x12345678, 3},          {31, 0x01020304, 17},
      {31, 0xA1B2C3D4, 1},          {31, 0xFF000000, 26},
      {1000, 0x12345678, 244},      {100000, 0x12345678, 20120},
      {16777216, 0x12345678, 3430008},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buckets);
    AliasTable table;
    ASSERT_EQ(0u, table.init(c.buckets, false));
    EXPECT_EQ(c.expected, Peer::bucket(table, c.hash));
  }
}

TEST(TavHashTable, EmptyTablesIterateNothing) {
  AliasTable fresh;
  EXPECT_FALSE(fresh.begin() != fresh.end());

  CountingAllocator alloc;
  alloc.failAfter = 0;
  AliasTable failed(&alloc);
  EXPECT_EQ(TAV_MSG_NO_MEMORY, failed.init(31, true));
  // init() drops the old buckets and zeroes the count before it allocates, so a failure leaves an
  // empty table that can still be iterated.
  EXPECT_EQ(0u, failed.bucketCount());
  EXPECT_FALSE(failed.begin() != failed.end());

  AliasTable::Iterator end;
  EXPECT_EQ(nullptr, end.key());
  EXPECT_EQ(nullptr, end.value());
}

TEST(TavHashTable, SameBucketIsVisitedNewestFirst) {
  AliasTable table;
  ASSERT_EQ(0u, table.init(31, true));
  std::vector<std::string> keys = collidingKeys(table, 3);
  for (const std::string& k : keys)
    ASSERT_EQ(0u,
              table.add(new TavLCPString(k.c_str()), new TavLCPString("v")));
  EXPECT_EQ((std::vector<std::string>{keys[2] + "=v", keys[1] + "=v",
                                      keys[0] + "=v"}),
            visit(table));
}

TEST(TavHashTable, EqualKeysAreFiledTwiceLaterFirst) {
  AliasTable table;
  ASSERT_EQ(0u, table.init(31, true));
  ASSERT_EQ(0u,
            table.add(new TavLCPString("/icons"), new TavLCPString("/old")));
  ASSERT_EQ(0u,
            table.add(new TavLCPString("/icons"), new TavLCPString("/new")));
  EXPECT_EQ((std::vector<std::string>{"/icons=/new", "/icons=/old"}),
            visit(table));
  // The size counts entries, not distinct keys.
  EXPECT_EQ(2, table.size());
}

TEST(TavHashTable, FindTakesTheNewestMatchOfTheKeysBucketOnly) {
  AliasTable table;
  const auto value = [](AliasTable::TavHashEntry* entry) {
    return entry != nullptr ? std::string(entry->value->getData()) : "(none)";
  };
  const auto is = [](const char* text) {
    return [text](const TavLCPString& key) { return key.compare(text) == 0; };
  };
  // find() returns before computing an index, which would otherwise divide by zero.
  EXPECT_EQ("(none)", value(table.find(0, is("/a"))));  // no buckets yet

  ASSERT_EQ(0u, table.init(31, true));
  // Sharing a bucket makes the comparison, not the hash, tell the two keys apart.
  std::vector<std::string> keys = collidingKeys(table, 2);
  TavLCPString probe(keys[0].c_str());
  const unsigned hash = probe.hash();
  ASSERT_EQ(0u, table.add(new TavLCPString(keys[0].c_str()),
                          new TavLCPString("old")));
  ASSERT_EQ(0u, table.add(new TavLCPString(keys[1].c_str()),
                          new TavLCPString("other")));
  ASSERT_EQ(0u, table.add(new TavLCPString(keys[0].c_str()),
                          new TavLCPString("new")));
  EXPECT_EQ("new", value(table.find(hash, is(keys[0].c_str()))));
  EXPECT_EQ("other", value(table.find(hash, is(keys[1].c_str()))));
  EXPECT_EQ("(none)", value(table.find(hash, is("/absent"))));
  // Another bucket is never looked at, whatever the comparison says.
  const unsigned elsewhere = Peer::bucket(table, hash) == 0 ? 1 : 0;
  // Hashes 0 and 1 fold to themselves, so they serve directly as bucket indexes. All three entries
  // sit in one other bucket, so even a comparison that accepts everything finds nothing.
  EXPECT_EQ(
      "(none)",
      value(table.find(elsewhere, [](const TavLCPString&) { return true; })));
}

TEST(TavHashTable, VisitsBucketsInAscendingOrder) {
  AliasTable table;
  ASSERT_EQ(0u, table.init(31, false));
  std::vector<TavLCPString*> keys;
  for (int i = 0; i < 40; ++i)
    keys.push_back(new TavLCPString(("/a" + std::to_string(i)).c_str()));
  // With 40 keys in 31 buckets some chain must hold several entries, so the walk covers steps
  // within a chain as well as between buckets. Null values are accepted.
  for (TavLCPString* k : keys) ASSERT_EQ(0u, table.add(k, nullptr));
  unsigned last = 0;
  int n = 0;
  for (AliasTable::Iterator it = table.begin(); it != table.end(); ++it, ++n) {
    unsigned b = Peer::bucket(table, it.key()->hash());
    EXPECT_GE(b, last);
    last = b;
  }
  EXPECT_EQ(40, n);
  // Deleting the keys before the table is destroyed is fine: without ownership its destructor
  // frees entries without touching their keys.
  for (TavLCPString* k : keys) delete k;  // the table did not own them
}

TEST(TavHashTable, OwnershipFollowsTheFlagOfTheLastInit) {
  CountingAllocator strings;
  {
    AliasTable table;
    ASSERT_EQ(0u, table.init(31, true));
    ASSERT_EQ(0u, table.add(new (&strings) TavLCPString("/a"),
                            new (&strings) TavLCPString("/x")));
    ASSERT_EQ(0u, table.add(new (&strings) TavLCPString("/b"),
                            new (&strings) TavLCPString("/y")));
    // Four objects and no text blocks, since such short texts stay inside the string objects.
    EXPECT_EQ(4, strings.live());
    // Re-initialising deletes keys and values: the table owned them.
    ASSERT_EQ(0u, table.init(31, false));
    EXPECT_EQ(0, strings.live());
    EXPECT_FALSE(table.begin() != table.end());

    TavLCPString* key = new (&strings) TavLCPString("/c");
    TavLCPString* value = new (&strings) TavLCPString("/z");
    ASSERT_EQ(0u, table.add(key, value));
    ASSERT_EQ(
        0u,
        table.init(31, true));  // runs under the old flag: key and value stay
    EXPECT_EQ(2, strings.live());
    // The second init() already discarded the entry, so the table, though now owning, has nothing
    // left to delete at the end of the block.
    delete key;
    delete value;
  }
  EXPECT_EQ(0, strings.live());
  EXPECT_EQ(0, strings.doubleFrees);
}

TEST(TavHashTable, EntriesComeFromTheTablesAllocator) {
  CountingAllocator alloc;
  // These strings live on the stack, so the table must be initialised without ownership.
  TavLCPString key("/k"), value("/v");
  {
    AliasTable table(&alloc);
    ASSERT_EQ(0u, table.init(31, false));
    ASSERT_EQ(0u, table.add(&key, &value));
    EXPECT_EQ(2, alloc.live());  // bucket array and one entry

    alloc.failAfter = 0;
    // The entry is allocated before the chain is changed, so a failed add leaves the size and the
    // existing entry intact.
    EXPECT_EQ(TAV_MSG_NO_MEMORY, table.add(&key, &value));
    EXPECT_EQ(1, table.size());
    EXPECT_EQ((std::vector<std::string>{"/k=/v"}), visit(table));
  }
  EXPECT_EQ(0, alloc.live());
  EXPECT_EQ(0, alloc.doubleFrees);
}

TEST(TavHashTable, ReleaseGivesUpEntriesButNotTheirStrings) {
  CountingAllocator strings;
  AliasTable section, result;
  ASSERT_EQ(0u, section.init(31, true));
  ASSERT_EQ(0u, result.init(31, true));
  ASSERT_EQ(0u, section.add(new (&strings) TavLCPString("/a"),
                            new (&strings) TavLCPString("/x")));
  ASSERT_EQ(0u, section.add(new (&strings) TavLCPString("/b"),
                            new (&strings) TavLCPString("/y")));
  for (AliasTable::Iterator it = section.begin(); it != section.end(); it++)
    ASSERT_EQ(0u, result.add(it.key(), it.value()));
  // Until this call both owning tables point at the same four strings, and destroying both would
  // delete them twice.
  section.release();
  EXPECT_FALSE(section.begin() != section.end());
  EXPECT_EQ(31u, section.bucketCount());
  EXPECT_EQ(4, strings.live());
  ASSERT_EQ(0u, result.init(31, true));
  EXPECT_EQ(0, strings.live());
  EXPECT_EQ(0, strings.doubleFrees);
}

}  // namespace
