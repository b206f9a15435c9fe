// TavLCPString under random sequences of operations, side by side with
// std::string, its heap blocks from an allocator that fails when the input
// says: every string must equal its model after every step (a failed step
// changes nothing), stay NUL-terminated, and give back every block.
#include <string.h>

#include <algorithm>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>
#include <quorvel/tav_string.h>

#include "counting_allocator.h"
#include "fuzz_support.h"

namespace {

// Two strings share one allocator, and each has a std::string model. Every turn picks one as the
// target, and its model changes only when the call reports success, so comparing the two
// afterwards also proves that a failed call left the text alone. Lengths are compared before
// bytes, which keeps the memcmp within both texts. The strings live in an inner block, so their
// destructors run before the allocator's counts are checked.
void same(const TavLCPString& s, const std::string& model, const char* after) {
  FUZZ_CHECK(s.getLen() == static_cast<int>(model.size()),
             std::string("length after ") + after);
  FUZZ_CHECK(memcmp(s.getData(), model.data(), model.size()) == 0,
             std::string("text after ") + after);
  FUZZ_CHECK(s.getData()[s.getLen()] == 0,
             std::string("no NUL after ") + after);
}

// Comparison functions promise only the sign of their result, so 7 and 1 must both become 1 before
// they are compared.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CountingAllocator allocator;
  allocator.failAfter = input.ConsumeIntegralInRange<int>(-1, 40);
  {
    TavLCPString a(&allocator), b(&allocator);
    std::string ma, mb;
    // Ends for any input, since ConsumeBool takes a byte on each turn.
    while (input.remaining_bytes() > 0) {
      const bool onA = input.ConsumeBool();
      TavLCPString& s = onA ? a : b;
      std::string& m = onA ? ma : mb;
      TavLCPString& other = onA ? b : a;
      const std::string& mOther = onA ? mb : ma;
      // Lengths that cross the 256-character inline buffer both ways.
      const size_t length = input.ConsumeIntegralInRange<size_t>(0, 600);
      // Gives fewer bytes when the input runs short: a length of 600 with 20 bytes left yields 20,
      // so n comes from the text and not from length.
      const std::string text = input.ConsumeBytesAsString(length);
      const int n = static_cast<int>(text.size());
      // With no bytes left this gives 0, so a last turn that runs dry does a set.
      const int operation = input.ConsumeIntegralInRange<int>(0, 11);
      switch (operation) {
        case 0:
          if (s.set(text.data(), n)) m = text;
          same(s, m, "set");
          break;
        case 1:
          if (s.append(text.data(), n)) m += text;
          same(s, m, "append");
          break;
        case 2:
          if (s.append(other)) m += mOther;
          same(s, m, "append of the other");
          break;
        case 3:
          if (s.set(other)) m = mOther;
          same(s, m, "set from the other");
          break;
        case 4:
          s.reset();
          m.clear();
          same(s, m, "reset");
          break;
        case 5:
        case 6: {
          // A piece of the string's own text, which growth may move.
          if (m.empty()) break;
          // The text is not empty here, so size() - 1 cannot wrap round.
          const size_t from =
              input.ConsumeIntegralInRange<size_t>(0, m.size() - 1);
          const size_t count =
              input.ConsumeIntegralInRange<size_t>(0, m.size() - from);
          // Copied before the call, because the call may move or overwrite the bytes that own
          // points to.
          const std::string piece = m.substr(from, count);
          const char* own = s.getData() + from;
          const int ownLength = static_cast<int>(count);
          if (operation == 5) {
            if (s.append(own, ownLength)) m += piece;
            same(s, m, "append of its own text");
          } else {
            if (s.set(own, ownLength)) m = piece;
            same(s, m, "set from its own text");
          }
          break;
        }
        case 7:
          // Room only: the text stays whether or not the room was had.
          (void)s.expand(input.ConsumeIntegralInRange<int>(0, 1000));
          same(s, m, "expand");
          break;
        case 8:
          if (!m.empty()) {
            const size_t at =
                input.ConsumeIntegralInRange<size_t>(0, m.size() - 1);
            // Setting the lowest bit keeps the character from being NUL: 0x00 becomes 0x01 and
            // 0x40 becomes 0x41.
            const char c =
                static_cast<char>(input.ConsumeIntegral<uint8_t>() | 1);
            s[static_cast<int>(at)] = c;
            m[at] = c;
          }
          same(s, m, "a character written");
          break;
        case 9: {
          // The comparison is strncmp's: texts with a NUL compare as cut.
          if (m.find('\0') != std::string::npos ||
              text.find('\0') != std::string::npos)
            break;
          const size_t common = std::min(m.size(), text.size());
          int want = sign(memcmp(m.data(), text.data(), common));
          // When the common part is equal, the shorter text is the smaller: "ab" against "abc"
          // gives 0 - 1, so -1. "abc" against "ab" must give 1, though strncmp over two characters
          // would give 0.
          if (want == 0)
            want = sign(static_cast<int>(m.size() > text.size()) -
                        static_cast<int>(m.size() < text.size()));
          FUZZ_CHECK(sign(s.compare(text.data(), n)) == want, "compare");
          break;
        }
        case 10: {
          TavLCPString copy(s);
          // A constructor cannot return a failure, so a length that differs is taken as a copy
          // that got no memory and is not checked further.
          if (copy.getLen() == s.getLen()) {
            same(copy, m, "copy");
            FUZZ_CHECK(copy.hash() == s.hash(), "equal texts, other hashes");
          }
          break;
        }
        case 11: {
          // The object itself also comes from the failing allocator, so new may give null, and
          // delete must return both the object and its text.
          TavLCPString* heap = new (&allocator) TavLCPString(&allocator);
          if (heap != nullptr) {
            if (heap->set(text.data(), n)) same(*heap, text, "heap set");
            delete heap;
          }
          break;
        }
      }
    }
  }
  FUZZ_CHECK(allocator.live() == 0, "blocks not given back");
  // Counted apart from live blocks, since a block given back twice is a fault of its own.
  FUZZ_CHECK(allocator.doubleFrees == 0, "a block given back twice");
  return 0;
}
