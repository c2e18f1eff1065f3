/* Preloaded into an Arm glibc process (LD_PRELOAD): getauxval() then
   reports the processor without some of its features, so code that asks it
   takes the path for a processor without them. Everything else is passed
   through unchanged. Which bits are hidden is fixed when this is compiled:
     HWCRC_HIDE_HWCAP    bits taken out of AT_HWCAP
     HWCRC_HIDE_HWCAP2   bits taken out of AT_HWCAP2
   With neither given, on arm64: the CRC32 extension (AT_HWCAP bit 7). The
   32-bit Arm state reports CRC32 and PMULL in AT_HWCAP2 (bits 4 and 1). */
#include <sys/auxv.h>

#if !defined(HWCRC_HIDE_HWCAP) && !defined(HWCRC_HIDE_HWCAP2)
#if defined(__aarch64__)
#define HWCRC_HIDE_HWCAP (1ul << 7)
#else
#error "name the bits to hide: -DHWCRC_HIDE_HWCAP=... or -DHWCRC_HIDE_HWCAP2=..."
#endif
#endif
#ifndef HWCRC_HIDE_HWCAP
#define HWCRC_HIDE_HWCAP 0ul
#endif
#ifndef HWCRC_HIDE_HWCAP2
#define HWCRC_HIDE_HWCAP2 0ul
#endif
#ifndef AT_HWCAP2
#define AT_HWCAP2 26
#endif

/* glibc's own name for the same function, so this one can call it. */
extern unsigned long __getauxval(unsigned long type);

unsigned long getauxval(unsigned long type) {
  unsigned long value = __getauxval(type);
  if (type == AT_HWCAP) value &= ~(unsigned long)(HWCRC_HIDE_HWCAP);
  if (type == AT_HWCAP2) value &= ~(unsigned long)(HWCRC_HIDE_HWCAP2);
  return value;
}
