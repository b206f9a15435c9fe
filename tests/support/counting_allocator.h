// An allocator for tests: counts live blocks and the calls made, and can be
// told to fail from the n-th request on, so leaks, double releases and the
// behaviour under exhausted memory show.
#ifndef QUORVEL_TESTS_COUNTING_ALLOCATOR_H
#define QUORVEL_TESTS_COUNTING_ALLOCATOR_H

#include <stdlib.h>

#include <set>

#include <kztav/tav_alloc.h>

class CountingAllocator : public TavAllocator {
 public:
  int allocations = 0;    // allocate calls that gave a block
  int reallocations = 0;  // reallocate calls that gave a block
  int frees = 0;
  size_t lastSize = 0;  // size of the last block given out
  int failAfter = -1;   // requests still granted; -1: never fail
  int doubleFrees = 0;  // releases of a block that is not live

  int live() const { return static_cast<int>(blocks_.size()); }

 protected:
  void* allocBlock(size_t size) override {
    if (!grant()) return nullptr;
    void* block = malloc(size);
    blocks_.insert(block);
    ++allocations;
    lastSize = size;
    return block;
  }
  void* reallocBlock(void* block, size_t, size_t newSize) override {
    if (!grant()) return nullptr;
    blocks_.erase(block);
    void* moved = realloc(block, newSize);
    blocks_.insert(moved);
    ++reallocations;
    lastSize = newSize;
    return moved;
  }
  void freeBlock(void* block) override {
    if (blocks_.erase(block) == 0) {
      ++doubleFrees;
      return;
    }
    ++frees;
    free(block);
  }

 private:
  bool grant() {
    if (failAfter == 0) return false;
    if (failAfter > 0) --failAfter;
    return true;
  }
  std::set<void*> blocks_;
};

#endif  // QUORVEL_TESTS_COUNTING_ALLOCATOR_H
