// Names filed once each and found again by their text: the one name table
// of the configuration readers (variables, the modules an Apache
// configuration has loaded, the macros it has defined, ...).
//
// Each name is filed under a number the caller chooses (an index into its
// own records); filing a name again gives it the new number. The texts
// live in one buffer of the index; the table (TavHashTable, looked up with
// find) grows fourfold whenever it holds more than two names a bucket, so
// a lookup costs the same with ten names as with a million. A growth that
// fails leaves the index as it was.
#ifndef PROXY_ADMINSVC_COMMON_TAV_NAME_INDEX_H
#define PROXY_ADMINSVC_COMMON_TAV_NAME_INDEX_H

#include <stddef.h>
#include <stdint.h>

#include <kztav/tav_alloc.h>
#include <quorvel/tav_hash_table.h>

#include "tav_byte_buffer.h"

class TavNameIndex {
 public:
  // How names compare: byte for byte, or with ASCII letters in either
  // case alike (other bytes exactly).
  enum class Case { kExact, kIgnoreAscii };
  static constexpr uint32_t kNone = ~static_cast<uint32_t>(0);

  explicit TavNameIndex(Case rule, TavAllocator* allocator = nullptr);
  ~TavNameIndex();
  TavNameIndex(const TavNameIndex&) = delete;
  TavNameIndex& operator=(const TavNameIndex&) = delete;

  // The number filed under the first `length` characters of `name`, or
  // kNone.
  uint32_t find(const char* name, size_t length) const;
  // Files `number` under the name (kNone takes the name out, as far as
  // find can tell). 0, or TAV_MSG_NO_MEMORY with the index unchanged.
  [[nodiscard]] uint32_t set(const char* name, size_t length, uint32_t number);
  // How many names have been filed (taken out ones included).
  size_t size() const {
    return tables_ != nullptr ? static_cast<size_t>(tables_->t[current_].size())
                              : 0;
  }

 private:
  // A filed name: where its text lies in texts_, and its number.
  struct Key {
    unsigned hashValue;
    uint32_t text;
    uint32_t length;
    uint32_t number;
    unsigned hash() const { return hashValue; }
    static void* operator new(size_t size, TavAllocator* allocator) noexcept {
      return TavAllocator::allocateRecorded(allocator, size);
    }
    static void operator delete(void* object) noexcept {
      TavAllocator::deallocateRecorded(object);
    }
    static void operator delete(void* object, TavAllocator*) noexcept {
      TavAllocator::deallocateRecorded(object);
    }
  };

  unsigned hashOf(const char* name, size_t length) const;
  Key* lookUp(const char* name, size_t length, unsigned hash) const;
  uint32_t grow();

  Case rule_;
  TavAllocator* allocator_;
  // Keys only: a key is its own record, its value pointer null. Two
  // tables, so that a growth moves the keys into the other and gives up
  // the first only once all have moved. The keys are deleted here, not by
  // the tables. Made at the first name filed, so that an index that files
  // none (a scope that defines nothing) costs nothing.
  struct Tables {
    explicit Tables(TavAllocator* allocator)
        : t{TavHashTable<Key, Key>(allocator),
            TavHashTable<Key, Key>(allocator)} {}
    TavHashTable<Key, Key> t[2];
  };
  Tables* tables_ = nullptr;
  int current_ = 0;
  TavByteBuffer texts_;
};

#endif  // PROXY_ADMINSVC_COMMON_TAV_NAME_INDEX_H
