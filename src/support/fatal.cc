/*
 * Prints one diagnostic to standard error, flushes it, then calls abort, which runs no atexit
 * handlers or static destructors and never returns to the caller.
 */
#include "support/fatal.h"

#include <stdio.h>
#include <stdlib.h>

namespace hwcrc {

void fatal_out_of_memory(size_t size) {
  fprintf(stderr, "memory allocation of %zu bytes failed\n", size);
  fflush(stderr);
  abort();
}

void fatal_check_failed(const char* what, uint32_t status) {
  fprintf(stderr,
          "hwcrc: assertion failed: %s\n  left: %u\n right: 0\n"
          "hwcrc: panic in a function that cannot unwind\n",
          what, static_cast<unsigned>(status));
  fflush(stderr);
  abort();
}

}  // namespace hwcrc
