/* arm64: the module reads the CRC32 extension from getauxval(AT_HWCAP). The
   host defines getauxval itself and exports it (-rdynamic): the module's
   import binds to the executable's definition first, so the mask reaches the
   module's probe whatever musl does internally.

     crc     the processor's CRC32 extension is used (and must exist)
     table   getauxval() hides the extension from the module */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <sys/auxv.h>

#include "path.h"

#define HWCAP_CRC32_BIT (1ul << 7)

const char kPathUsage[] = "crc|table";

static int hide_crc32;
static atomic_uint hwcap_queries;
static unsigned long (*libc_getauxval)(unsigned long);

unsigned long getauxval(unsigned long type) {
  unsigned long value = libc_getauxval(type);
  if (type == AT_HWCAP) {
    atomic_fetch_add(&hwcap_queries, 1);
    if (hide_crc32) value &= ~HWCAP_CRC32_BIT;
  }
  return value;
}

int path_prepare(const char* name) {
  if (strcmp(name, "crc") != 0 && strcmp(name, "table") != 0) {
    fprintf(stderr, "FAIL: unknown path %s, expected %s\n", name, kPathUsage);
    return 1;
  }
  libc_getauxval = (unsigned long (*)(unsigned long))dlsym(RTLD_NEXT, "getauxval");
  if (libc_getauxval == NULL) {
    fprintf(stderr, "FAIL: the C library's getauxval not found: %s\n", dlerror());
    return 1;
  }
  hide_crc32 = strcmp(name, "table") == 0;
  if (!hide_crc32 && (libc_getauxval(AT_HWCAP) & HWCAP_CRC32_BIT) == 0) {
    fprintf(stderr, "FAIL: this processor has no CRC32 extension, so its path cannot be tested here\n");
    return 1;
  }
  return 0;
}

int path_confirm(void) {
  /* The probe ran through the getauxval above, so the mask reached it. */
  if (atomic_load(&hwcap_queries) == 0) {
    fprintf(stderr, "FAIL: the module never asked getauxval(AT_HWCAP)\n");
    return 1;
  }
  return 0;
}
