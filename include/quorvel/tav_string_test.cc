#include <quorvel/tav_string.h>

#include <string>

#include <gtest/gtest.h>

#include "counting_allocator.h"

namespace {

// Counts how often a string asks for its hash.
class CountingHasher : public TavStringHasherT<char> {
 public:
  int calls = 0;
  unsigned int hash(const char* text, int length) override {
    ++calls;
    return tav_string_hasher.hash(text, length);
  }
};

// Reports every pair of characters as different in a fixed direction.
class AlwaysGreater : public TavStringComparatorT<char> {
 public:
  int compare(const char*, const char*, int) override { return 7; }
};

std::string text(const TavStringT<char>& s) {
  return std::string(s.getData(), s.getLen());
}

TEST(TavString, StaysInlineUpTo255AndMovesToAnExactFitBlock) {
  CountingAllocator alloc;
  TavLCPString s(&alloc);
  const std::string t255(255, 'a');
  ASSERT_TRUE(s.append(t255.c_str()));
  EXPECT_TRUE(s.isInline());
  EXPECT_EQ(0, alloc.allocations);

  ASSERT_TRUE(s.append("b"));
  EXPECT_FALSE(s.isInline());
  EXPECT_EQ(1, alloc.allocations);
  EXPECT_EQ(257u, alloc.lastSize);
  EXPECT_EQ(257u, s.getCapacity());
  EXPECT_EQ(t255 + "b", text(s));
  EXPECT_EQ(0, s.getData()[256]);

  // Exact fit: every further growth reallocates to exactly the new size.
  ASSERT_TRUE(s.append("c"));
  EXPECT_EQ(1, alloc.reallocations);
  EXPECT_EQ(258u, alloc.lastSize);
}

TEST(TavString, GrowthWithinTheBlockAllocatesNothing) {
  CountingAllocator alloc;
  TavLCPString s(&alloc);
  ASSERT_TRUE(s.append(std::string(299, 'x').c_str()));  // capacity 300
  const int before = alloc.allocations + alloc.reallocations;
  s.reset();
  EXPECT_EQ(0, s.getLen());
  EXPECT_FALSE(s.isInline());  // the block stays after reset
  for (int i = 0; i < 299; ++i) ASSERT_TRUE(s.append("y"));
  EXPECT_EQ(before, alloc.allocations + alloc.reallocations);
  EXPECT_EQ(std::string(299, 'y'), text(s));
  EXPECT_EQ(1, alloc.live());
}

TEST(TavString, ReleasesItsBlockThroughItsAllocator) {
  CountingAllocator alloc;
  {
    TavLCPString s(&alloc);
    ASSERT_TRUE(s.append(std::string(1000, 'q').c_str()));
    EXPECT_EQ(1, alloc.live());
  }
  EXPECT_EQ(0, alloc.live());
  EXPECT_EQ(0, alloc.doubleFrees);
}

TEST(TavString, LargeFirstAppendCopiesOnlyTheCurrentText) {
  // Moving a short inline text to a block for a long append copies the
  // current text, not as many characters as the new length (which would
  // read far past the object).
  TavLCPString s("abc");
  const std::string big(5000, 'z');
  ASSERT_TRUE(s.append(big.c_str()));
  EXPECT_EQ("abc" + big, text(s));
}

TEST(TavString, EmptyAppendChangesNothing) {
  CountingHasher hasher;
  TavLCPString s("abc");
  s.useHasher(&hasher);
  s.hash();
  for (int length : {0, -1}) {
    SCOPED_TRACE(length);
    EXPECT_TRUE(s.append("", length));
    EXPECT_EQ("abc", text(s));
    s.hash();
    EXPECT_EQ(1, hasher.calls);  // cache still valid
  }
  EXPECT_TRUE(s.append("xyz", 0));
  EXPECT_EQ("abc", text(s));
}

TEST(TavString, AnyNegativeLengthCountsToTheNul) {
  TavLCPString a, b;
  ASSERT_TRUE(a.append("hello", -1));
  ASSERT_TRUE(b.append("hello", -5));
  EXPECT_EQ("hello", text(a));
  EXPECT_EQ("hello", text(b));
}

TEST(TavString, FailedAllocationLeavesTheStringAsItWas) {
  CountingAllocator alloc;
  alloc.failAfter = 0;
  TavLCPString s(&alloc);
  ASSERT_TRUE(s.append("keep"));
  const unsigned h = s.hash();
  EXPECT_FALSE(s.append(std::string(300, 'x').c_str()));
  EXPECT_EQ("keep", text(s));
  EXPECT_TRUE(s.isInline());
  EXPECT_FALSE(s.set(std::string(300, 'x').c_str()));
  EXPECT_EQ("keep", text(s));
  EXPECT_EQ(h, s.hash());

  // The same when a block exists and cannot grow.
  alloc.failAfter = 1;
  ASSERT_TRUE(s.append(std::string(300, 'y').c_str()));
  const std::string before = text(s);
  EXPECT_FALSE(s.append("more"));
  EXPECT_EQ(before, text(s));
  EXPECT_FALSE(s.set(std::string(1000, 'w').c_str()));
  EXPECT_EQ(before, text(s));
  EXPECT_EQ(0, s.getData()[s.getLen()]);
}

TEST(TavString, SetReplacesTheText) {
  TavLCPString s("first value");
  EXPECT_TRUE(s.set("second"));
  EXPECT_EQ("second", text(s));
  EXPECT_TRUE(s.set("", 0));
  EXPECT_EQ("", text(s));
}

// getData() is handed on as a C string: an emptied string must read as ""
// there too, not as the text it held.
TEST(TavString, SetToEmptyLeavesAnEmptyCString) {
  for (const std::string& before :
       {std::string("first"), std::string(300, 'h')}) {
    SCOPED_TRACE(before.size());
    TavLCPString s(before.c_str());
    EXPECT_TRUE(s.set("", 0));
    EXPECT_STREQ("", s.getData());
    ASSERT_TRUE(s.set(before.c_str()));
    EXPECT_TRUE(s.set(""));
    EXPECT_STREQ("", s.getData());
    TavLCPString empty;
    ASSERT_TRUE(s.set(before.c_str()));
    EXPECT_TRUE(s.set(empty));
    EXPECT_STREQ("", s.getData());
  }
}

// A piece of the string's own text as the argument: growth may move the
// text while it is being copied, and the piece may overlap its target.
TEST(TavString, OwnTextMayBeAppendedOrSet) {
  struct Case {
    const char* what;
    std::string start;
    bool append;
    int from, count;
  } const cases[] = {
      {"append within the inline buffer", "abcdef", true, 1, 3},
      {"append that moves the text to the heap", std::string(200, 'i'), true,
       10, 150},
      {"append that grows the heap block", std::string(300, 'h'), true, 0, 300},
      {"set from an overlapping piece", "abcdef", false, 2, 4},
      {"set from an overlapping piece on the heap",
       std::string(300, 'o') + "tail", false, 5, 299},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingAllocator alloc;
    {
      TavLCPString s(&alloc);
      ASSERT_TRUE(s.set(c.start.c_str()));
      const std::string piece = c.start.substr(c.from, c.count);
      const std::string want = c.append ? c.start + piece : piece;
      EXPECT_TRUE(c.append ? s.append(s.getData() + c.from, c.count)
                           : s.set(s.getData() + c.from, c.count));
      EXPECT_EQ(want, text(s));
      EXPECT_EQ(0, s.getData()[s.getLen()]);
    }
    EXPECT_EQ(0, alloc.live());
  }
}

TEST(TavString, CompareOrdersEqualPrefixesByLength) {
  struct Case {
    const char* str;
    const char* other;
    int length;
    int expected;
  } cases[] = {
      {"abc", "abcd", -1, -1},  // shorter string first
      {"abcd", "abc", -1, 1},   // longer string last
      {"abc", "abc", -1, 0},
      {"abc", "abcdef", 3, 0},  // only three characters of the text
      {"", "", -1, 0},
      {"abc", "", -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.str) + " vs " + c.other);
    TavLCPString s(c.str);
    EXPECT_EQ(c.expected, s.compare(c.other, c.length));
  }
  // A comparator's verdict on the characters wins over the lengths.
  AlwaysGreater greater;
  TavLCPString s("abc");
  EXPECT_EQ(7, s.compare("abcd", -1, &greater));
  EXPECT_LT(s.compare("abd"), 0);
}

TEST(TavString, HashIsCachedUntilTheTextMayChange) {
  CountingHasher hasher;
  TavLCPString s("abc");
  s.useHasher(&hasher);
  const unsigned h = s.hash();
  s.hash();
  EXPECT_EQ(1, hasher.calls);
  EXPECT_EQ('a', s[0]);  // even a read through [] may have been a write
  EXPECT_EQ(h, s.hash());
  EXPECT_EQ(2, hasher.calls);
  ASSERT_TRUE(s.append("d"));
  s.hash();
  EXPECT_EQ(3, hasher.calls);
  ASSERT_TRUE(s.set("abc"));
  EXPECT_EQ(h, s.hash());
  EXPECT_EQ(4, hasher.calls);
  s.reset();
  s.hash();
  EXPECT_EQ(5, hasher.calls);
  ASSERT_TRUE(s.expand(1000));  // room only: the text is the same
  s.hash();
  EXPECT_EQ(5, hasher.calls);
}

TEST(TavString, CopyStartsWithoutTheOriginalsAllocator) {
  CountingAllocator alloc;
  TavLCPString original(&alloc);
  ASSERT_TRUE(original.append(std::string(400, 'c').c_str()));
  TavLCPString copy(original);
  EXPECT_EQ(nullptr, copy.getAllocator());
  EXPECT_EQ(text(original), text(copy));
  EXPECT_EQ(1, alloc.allocations);  // the copy's block is not the allocator's
}

TEST(TavString, NullTextsGiveEmptyStringsAndViews) {
  TavLCPString s(static_cast<const char*>(nullptr));
  EXPECT_EQ(0, s.getLen());
  EXPECT_EQ(0, s.getData()[0]);
  TavLCPStringRef ref(nullptr);
  EXPECT_EQ(0, ref.getLen());
  TavString utf8{TavLCPStringRef("")};
  EXPECT_EQ(0, utf8.getLen());
}

TEST(TavString, ViewCountsItsLengthOnce) {
  char buffer[] = "abcdef";
  TavLCPStringRef ref(buffer);
  EXPECT_EQ(6, ref.getLen());
  buffer[2] = 0;  // later changes are not seen: the count is remembered
  EXPECT_EQ(6, ref.getLen());
}

TEST(TavString, HeapStringsRecordTheirAllocatorInFront) {
  CountingAllocator alloc;
  TavLCPString* s = new (&alloc) TavLCPString("heap");
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(1, alloc.live());
  EXPECT_EQ(sizeof(TavLCPString) + sizeof(void*), alloc.lastSize);
  EXPECT_EQ(&alloc, *reinterpret_cast<TavAllocator**>(
                        reinterpret_cast<char*>(s) - sizeof(void*)));
  delete s;
  EXPECT_EQ(0, alloc.live());

  alloc.failAfter = 0;
  EXPECT_EQ(nullptr, new (&alloc) TavLCPString("none"));
  EXPECT_EQ(0, alloc.live());

  TavLCPString* plain = new TavLCPString(std::string(600, 'p').c_str());
  ASSERT_NE(nullptr, plain);
  delete plain;  // its own block and the object's, through the C heap
}

}  // namespace
