/*
 * Files names as keys that hold a hash, an offset and a length into one shared text buffer. Both
 * find and set hash the name and go through lookUp, and set makes a key only when that finds none.
 * A new name takes its steps in a fixed order (room in the table, key, text, table entry), so that
 * each failure can undo what came before it.
 */
#include "tav_name_index.h"

#include <string.h>

#include <new>

#include <kzsvc/tav_messages.h>

namespace {

constexpr unsigned kFirstBuckets = 61;

inline unsigned char fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c;
}

}  // namespace

TavNameIndex::TavNameIndex(Case rule, TavAllocator* allocator)
    : rule_(rule), allocator_(allocator), texts_(allocator) {}

TavNameIndex::~TavNameIndex() {
  if (tables_ == nullptr) return;
  TavHashTable<Key, Key>& table = tables_->t[current_];
  for (auto it = table.begin(); it != table.end(); ++it) delete it.key();
  tables_->~Tables();
  TavAllocator::deallocate(allocator_, tables_);
}

// Names that compare equal must hash equal, so the folding here has to match lookUp's: under
// kIgnoreAscii "Shop" and "sHOP" both hash as "shop".
unsigned TavNameIndex::hashOf(const char* name, size_t length) const {
  // FNV-1a over the bytes as they compare.
  unsigned h = 2166136261u;
  const bool folds = rule_ == Case::kIgnoreAscii;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    h = (h ^ (folds ? fold(c) : c)) * 16777619u;
  }
  return h;
}

TavNameIndex::Key* TavNameIndex::lookUp(const char* name, size_t length,
                                        unsigned hash) const {
  if (tables_ == nullptr) return nullptr;
  const char* texts = texts_.data();
  const bool folds = rule_ == Case::kIgnoreAscii;
  auto* entry = tables_->t[current_].find(hash, [&](const Key& key) {
    if (key.hashValue != hash || key.length != length) return false;
    // An empty name may come as a null pointer, which memcmp may not see.
    if (length == 0) return true;
    const char* text = texts + key.text;
    if (!folds) return memcmp(text, name, length) == 0;
    for (size_t i = 0; i < length; ++i) {
      if (fold(static_cast<unsigned char>(text[i])) !=
          fold(static_cast<unsigned char>(name[i])))
        return false;
    }
    return true;
  });
  return entry != nullptr ? entry->key : nullptr;
}

uint32_t TavNameIndex::find(const char* name, size_t length) const {
  const Key* key = lookUp(name, length, hashOf(name, length));
  return key != nullptr ? key->number : kNone;
}

uint32_t TavNameIndex::set(const char* name, size_t length, uint32_t number) {
  const unsigned hash = hashOf(name, length);
  if (Key* key = lookUp(name, length, hash)) {
    // The key keeps its first spelling and its place. kNone is merely stored here, so the name
    // still counts in size() and a later set can number it again.
    key->number = number;
    return 0;
  }
  if (number == kNone) return 0;
  // Keeps the offset and the length within the 32 bits a Key has for them.
  if (texts_.size() + length > UINT32_MAX) return TAV_MSG_NO_MEMORY;
  if (tables_ == nullptr) {
    void* block = TavAllocator::allocate(allocator_, sizeof(Tables));
    if (block == nullptr) return TAV_MSG_NO_MEMORY;
    tables_ = new (block) Tables(allocator_);
  }
  const TavHashTable<Key, Key>& table = tables_->t[current_];
  // With 61 buckets, 122 names pass and 123 ask for a growth, to 245. If that fails the new name
  // is refused, but those already filed can still be found.
  if (table.bucketCount() == 0 ||
      static_cast<size_t>(table.size()) >
          2 * static_cast<size_t>(table.bucketCount())) {
    const uint32_t rc = grow();
    if (rc != 0) return rc;
  }
  Key* key = new (allocator_) Key;
  if (key == nullptr) return TAV_MSG_NO_MEMORY;
  // Serves both as the new key's offset and as the mark to cut back to when the table refuses the
  // key.
  const size_t textsBefore = texts_.size();
  *key = {hash, static_cast<uint32_t>(textsBefore),
          static_cast<uint32_t>(length), number};
  if (!texts_.append(name, length)) {
    delete key;
    return TAV_MSG_NO_MEMORY;
  }
  const uint32_t rc = tables_->t[current_].add(key, nullptr);
  if (rc != 0) {
    delete key;
    texts_.truncate(textsBefore);
  }
  return rc;
}

uint32_t TavNameIndex::grow() {
  TavHashTable<Key, Key>& from = tables_->t[current_];
  TavHashTable<Key, Key>& to = tables_->t[1 - current_];
  const unsigned count = from.bucketCount();
  uint32_t rc = to.init(count == 0 ? kFirstBuckets : count * 4 + 1, false);
  if (rc != 0) return rc;
  for (auto it = from.begin(); it != from.end(); ++it) {
    // For a while the same key objects stand in both tables. None is copied, so releasing either
    // table must leave the keys alive.
    rc = to.add(it.key(), nullptr);
    if (rc != 0) {
      to.release();  // the keys stay filed in `from`
      return rc;
    }
  }
  from.release();
  current_ = 1 - current_;
  return 0;
}
