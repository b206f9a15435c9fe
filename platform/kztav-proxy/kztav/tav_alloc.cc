/*
 * Sends each request to the given allocator's virtual hooks or, when it is null, to the C heap, so
 * a block must go back through the allocator that supplied it.
 */
#include <kztav/tav_alloc.h>

#include <stdlib.h>

TavAllocator::~TavAllocator() = default;

void* TavAllocator::allocate(TavAllocator* allocator, size_t size) {
  if (allocator != nullptr) return allocator->allocBlock(size);
  // malloc(0) may give null; a zero-size request still deserves a block.
  return malloc(size == 0 ? 1 : size);
}

void* TavAllocator::reallocate(TavAllocator* allocator, void* block,
                               size_t old_size, size_t new_size) {
  if (allocator != nullptr)
    return allocator->reallocBlock(block, old_size, new_size);
  // realloc with size 0 may free the block and return null, which a caller would take for a
  // failure that left it valid.
  return realloc(block, new_size == 0 ? 1 : new_size);
}

void TavAllocator::deallocate(TavAllocator* allocator, void* block) {
  if (block == nullptr) return;
  if (allocator != nullptr) {
    allocator->freeBlock(block);
    return;
  }
  free(block);
}
