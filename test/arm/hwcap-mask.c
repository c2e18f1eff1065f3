/* Preloaded into an arm64 glibc process (LD_PRELOAD): getauxval() then
   reports the processor without the CRC32 extension, so code that asks it
   takes its software path. Everything else is passed through unchanged. */
#include <sys/auxv.h>

#ifndef HWCAP_CRC32
#define HWCAP_CRC32 (1ul << 7)
#endif

/* glibc's own name for the same function, so this one can call it. */
extern unsigned long __getauxval(unsigned long type);

unsigned long getauxval(unsigned long type) {
  unsigned long value = __getauxval(type);
  if (type == AT_HWCAP) value &= ~HWCAP_CRC32;
  return value;
}
