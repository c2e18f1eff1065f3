// The module's only route to heap memory. Every allocation goes through
// mimalloc's aligned interface; none of these returns null, because running out
// of memory ends the process with a diagnostic instead of becoming an error.
#pragma once

#include <stddef.h>

namespace hwcrc {

void* allocate(size_t size, size_t alignment);
void* allocate_zeroed(size_t size, size_t alignment);
void* reallocate(void* block, size_t size, size_t alignment);
void release(void* block);

}  // namespace hwcrc
