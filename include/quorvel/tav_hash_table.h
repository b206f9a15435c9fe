// Chained hash table of pointers to heap-created keys and values.
//
// Ownership: the table never copies a key or a value. When it was last
// initialised with owns set, deleting an entry (another init, destruction)
// also deletes its key and its value with `delete`; with owns clear they are
// left to their creator. release() hands every entry's key and value back to
// the caller without deleting them.
//
// Visiting order: buckets in ascending index; within a bucket, from the most
// recently added entry to the oldest. Equal keys are filed twice. find()
// looks in one bucket with the caller's own comparison, so the caller that
// needs unique keys looks before it adds.
//
// Entries are created through the table's allocator with one pointer-sized
// word in front that records the allocator their release goes back to.
#ifndef QUORVEL_TAV_HASH_TABLE_H
#define QUORVEL_TAV_HASH_TABLE_H

#include <assert.h>
#include <stdint.h>

#include <kzsvc/tav_messages.h>
#include <kztav/tav_alloc.h>

template <class K, class V>
class TavHashTable {
 public:
  struct TavHashEntry {
    TavHashEntry* next;
    K* key;
    V* value;
  };

  class Iterator {
   public:
    Iterator() : buckets_(nullptr), count_(0), index_(0), current_(nullptr) {}
    Iterator(TavHashEntry** buckets, int count)
        : buckets_(buckets), count_(count), index_(0), current_(nullptr) {
      seekFrom(0);
    }
    Iterator& operator++() {
      if (current_ != nullptr) {
        current_ = current_->next;
        if (current_ != nullptr) return *this;
      }
      ++index_;
      if (index_ >= count_) return *this;
      seekFrom(index_);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator!=(const Iterator& other) const {
      return current_ != other.current_;
    }
    K* key() const { return current_ ? current_->key : nullptr; }
    V* value() const { return current_ ? current_->value : nullptr; }

   private:
    // Positions on the first non-empty bucket at or after `from`.
    void seekFrom(int from) {
      for (index_ = from; index_ < count_; ++index_) {
        if (buckets_[index_] != nullptr) {
          current_ = buckets_[index_];
          return;
        }
      }
      current_ = nullptr;
    }

    TavHashEntry** buckets_;
    int count_;
    int index_;
    TavHashEntry* current_;
  };

  TavHashTable()
      : buckets_(nullptr),
        count_(0),
        allocator_(nullptr),
        owns_(false),
        entries_(0) {}
  // A table whose bucket array and entries come from `allocator`.
  explicit TavHashTable(TavAllocator* allocator) : TavHashTable() {
    allocator_ = allocator;
  }
  TavHashTable(const TavHashTable&) = delete;
  TavHashTable& operator=(const TavHashTable&) = delete;
  virtual ~TavHashTable() { delEntries(); }

  // Empties the table (deleting keys and values if it owned them so far)
  // and gives it `count` empty buckets.
  [[nodiscard]] uint32_t init(unsigned int count, bool owns) {
    delEntries();
    void* block =
        TavAllocator::allocate(allocator_, count * sizeof(TavHashEntry*));
    if (block == nullptr) return TAV_MSG_NO_MEMORY;
    buckets_ = static_cast<TavHashEntry**>(block);
    for (unsigned i = 0; i < count; ++i) buckets_[i] = nullptr;
    owns_ = owns;
    count_ = count;
    return 0;
  }

  // Files a new entry in front of its bucket's chain. On failure the caller
  // still owns key and value.
  [[nodiscard]] uint32_t add(K* key, V* value) {
    assert(key != nullptr);
    if (count_ == 0) return TAV_MSG_NO_MEMORY;  // no buckets to file into
    const unsigned b = bucket(key->hash());
    void* block =
        TavAllocator::allocateRecorded(allocator_, sizeof(TavHashEntry));
    if (block == nullptr) return TAV_MSG_NO_MEMORY;
    TavHashEntry* entry = static_cast<TavHashEntry*>(block);
    entry->next = buckets_[b];
    entry->key = key;
    entry->value = value;
    buckets_[b] = entry;
    ++entries_;
    return 0;
  }

  // Gives up every entry without deleting its key or value: the caller has
  // taken them over (for instance by adding them to another table). The
  // buckets stay, empty.
  void release() {
    for (unsigned i = 0; i < count_; ++i) {
      TavHashEntry* entry = buckets_[i];
      while (entry != nullptr) {
        TavHashEntry* next = entry->next;
        TavAllocator::deallocateRecorded(entry);
        entry = next;
      }
      buckets_[i] = nullptr;
    }
    entries_ = 0;
  }

  // The most recently added entry whose key `same(const K&)` accepts,
  // among those of the bucket that `hash` (the hash such a key computes)
  // falls into; null when there is none. A key need not be made to look
  // one up.
  template <class Same>
  TavHashEntry* find(unsigned int hash, Same same) const {
    if (count_ == 0) return nullptr;
    for (TavHashEntry* entry = buckets_[bucket(hash)]; entry != nullptr;
         entry = entry->next) {
      if (same(*entry->key)) return entry;
    }
    return nullptr;
  }

  Iterator begin() { return Iterator(buckets_, static_cast<int>(count_)); }
  Iterator end() { return Iterator(); }

  int size() const { return entries_; }
  unsigned bucketCount() const { return count_; }

 private:
  // Small tables fold the upper bytes into the lower ones so that every
  // byte of the hash reaches the index.
  unsigned int bucket(unsigned int hash) const {
    const unsigned s = count_;
    unsigned h = hash;
    if (s > 0xFFFFFFu) {
      // unchanged
    } else if (s > 0xFFFFu) {
      h ^= (h >> 24) << 4;
    } else if (s > 0xFFu) {
      h ^= h >> 16;
    } else {
      h ^= (h >> 24) ^ ((h >> 16) & 0xFFu) ^ ((h >> 8) & 0xFFu);
    }
    return h % s;
  }

  void delEntries() {
    for (unsigned i = 0; i < count_; ++i) {
      TavHashEntry* entry = buckets_[i];
      while (entry != nullptr) {
        TavHashEntry* next = entry->next;
        if (owns_) {
          delete entry->key;
          delete entry->value;
        }
        TavAllocator::deallocateRecorded(entry);
        entry = next;
      }
    }
    if (buckets_ != nullptr) {
      TavAllocator::deallocate(allocator_, buckets_);
      buckets_ = nullptr;
    }
    entries_ = 0;
    count_ = 0;
  }

  // Member order is part of the design.
  TavHashEntry** buckets_;
  unsigned count_;
  TavAllocator* allocator_;
  bool owns_;
  int entries_;

  template <class, class>
  friend class TavHashTableTestPeer;
};

#endif  // QUORVEL_TAV_HASH_TABLE_H
