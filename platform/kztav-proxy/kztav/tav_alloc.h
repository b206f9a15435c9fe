// Allocator of the administration support library.
//
// Every caller in the programs passes a null allocator, which means the C
// library heap. A non-null allocator is an object of a class derived from
// TavAllocator; tests use that to count blocks and to make allocation fail.
#ifndef KZTAV_TAV_ALLOC_H
#define KZTAV_TAV_ALLOC_H

#include <stddef.h>

class TavAllocator {
 public:
  // A block of `size` bytes, or null.
  [[nodiscard]] static void* allocate(TavAllocator* allocator, size_t size);
  // A block of `new_size` bytes holding the first min(old, new) bytes of
  // `block`, or null with `block` still valid and unchanged.
  [[nodiscard]] static void* reallocate(TavAllocator* allocator, void* block,
                                        size_t old_size, size_t new_size);
  // Gives `block` back; a null block is accepted.
  static void deallocate(TavAllocator* allocator, void* block);

  // Blocks of objects that remember where they came from: one pointer-sized
  // word in front of the object records `allocator`, so the object can be
  // released without being told (TavLCPString's heap creation, hash-table
  // entries). Null when the block cannot be had.
  [[nodiscard]] static void* allocateRecorded(TavAllocator* allocator,
                                              size_t size) {
    void* block = allocate(allocator, sizeof(TavAllocator*) + size);
    if (block == nullptr) return nullptr;
    *static_cast<TavAllocator**>(block) = allocator;
    return static_cast<char*>(block) + sizeof(TavAllocator*);
  }
  // Gives back an object block of allocateRecorded; null is accepted.
  static void deallocateRecorded(void* object) {
    if (object == nullptr) return;
    void* block = static_cast<char*>(object) - sizeof(TavAllocator*);
    deallocate(*static_cast<TavAllocator**>(block), block);
  }

  virtual ~TavAllocator();

 protected:
  virtual void* allocBlock(size_t size) = 0;
  virtual void* reallocBlock(void* block, size_t old_size, size_t new_size) = 0;
  virtual void freeBlock(void* block) = 0;
};

#endif  // KZTAV_TAV_ALLOC_H
