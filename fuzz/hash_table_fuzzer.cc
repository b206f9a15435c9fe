// TavHashTable of strings under random sequences of init, add, release and
// visits, side by side with a std::multiset of pairs, its blocks from an
// allocator that fails when the input says. Every visit must give exactly
// the model's pairs; nothing may leak or be released twice, whether the
// table owns its entries or not.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <quorvel/tav_hash_table.h>
#include <quorvel/tav_string.h>

#include "counting_allocator.h"
#include "fuzz_support.h"

namespace {

typedef TavHashTable<TavLCPString, TavLCPString> Table;
typedef std::multiset<std::pair<std::string, std::string>> Model;

std::string text(const TavLCPString* s) {
  return s == nullptr ? "(null)" : std::string(s->getData(), s->getLen());
}

Model visit(Table& table) {
  Model seen;
  for (Table::Iterator it = table.begin(); it != table.end(); it++)
    seen.insert({text(it.key()), text(it.value())});
  return seen;
}

TavLCPString* create(TavAllocator* allocator, const std::string& value) {
  TavLCPString* s = new (allocator) TavLCPString(allocator);
  if (s != nullptr && !s->set(value.data(), static_cast<int>(value.size()))) {
    delete s;
    return nullptr;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  CountingAllocator allocator;
  allocator.failAfter = input.ConsumeIntegralInRange<int>(-1, 60);
  // Entries a table that does not own them hands back at init and release.
  std::vector<TavLCPString*> ours;
  {
    Table table(&allocator);
    Model model;
    bool owns = false;
    bool ready = false;
    while (input.remaining_bytes() > 0) {
      switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
          const unsigned count = input.ConsumeIntegralInRange<unsigned>(0, 70);
          const bool nextOwns = input.ConsumeBool();
          if (!owns) {
            for (Table::Iterator it = table.begin(); it != table.end(); it++) {
              ours.push_back(it.key());
              ours.push_back(it.value());
            }
          }
          ready = table.init(count, nextOwns) == 0 && count > 0;
          owns = nextOwns;
          model.clear();
          FUZZ_CHECK(table.size() == 0, "entries after init");
          break;
        }
        case 1: {
          const std::string k = input.ConsumeRandomLengthString(300);
          const std::string v = input.ConsumeRandomLengthString(300);
          TavLCPString* key = create(&allocator, k);
          TavLCPString* value =
              key != nullptr ? create(&allocator, v) : nullptr;
          if (key == nullptr || value == nullptr) {
            delete key;
            break;
          }
          if (table.add(key, value) == 0) {
            FUZZ_CHECK(ready, "filed into a table without buckets");
            model.insert({k, v});
            if (!owns) {
              ours.push_back(key);
              ours.push_back(value);
            }
          } else {
            delete key;  // refused: still the caller's
            delete value;
          }
          break;
        }
        case 2: {
          // Take the entries over, then let the table go of them.
          if (owns) {
            for (Table::Iterator it = table.begin(); it != table.end(); it++) {
              ours.push_back(it.key());
              ours.push_back(it.value());
            }
          }
          table.release();
          model.clear();
          break;
        }
        case 3:
          FUZZ_CHECK(visit(table) == model, "visit differs from the model");
          FUZZ_CHECK(table.size() == static_cast<int>(model.size()), "size");
          break;
      }
    }
    FUZZ_CHECK(visit(table) == model, "visit differs from the model");
  }
  // What the table did not own, or handed back, is ours to delete; a
  // pointer may appear twice (added while not owned, then released).
  std::set<TavLCPString*> unique(ours.begin(), ours.end());
  for (TavLCPString* s : unique) delete s;
  FUZZ_CHECK(allocator.live() == 0, "blocks not given back");
  FUZZ_CHECK(allocator.doubleFrees == 0, "a block given back twice");
  return 0;
}
