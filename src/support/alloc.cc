/*
 * Forwards to mimalloc's aligned calls and checks each result once, so callers need no null test;
 * reallocate and release hand the pointer back to mimalloc, so it must have come from here.
 */
#include "support/alloc.h"

#include <mimalloc.h>

#include "support/fatal.h"

namespace hwcrc {

void* allocate(size_t size, size_t alignment) {
  void* block = mi_malloc_aligned(size, alignment);
  if (block == nullptr) fatal_out_of_memory(size);
  return block;
}

void* allocate_zeroed(size_t size, size_t alignment) {
  void* block = mi_zalloc_aligned(size, alignment);
  if (block == nullptr) fatal_out_of_memory(size);
  return block;
}

void* reallocate(void* block, size_t size, size_t alignment) {
  void* grown = mi_realloc_aligned(block, size, alignment);
  if (grown == nullptr) fatal_out_of_memory(size);
  return grown;
}

void release(void* block) { mi_free(block); }

}  // namespace hwcrc
