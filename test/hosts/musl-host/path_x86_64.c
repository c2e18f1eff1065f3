/* x86-64: the module asks the processor itself (cpuid, xgetbv), which no
   host can intercept, so each path is run on a processor that offers exactly
   what it needs (natively, or a CPU model under qemu-x86_64), and the host
   checks that first with the same instructions.

     avx512   AVX-512 F/BW/VL and VPCLMULQDQ, state saved by the OS: the
              512-bit kernels for both
     pclmul   SSE4.2 and PCLMULQDQ, no AVX-512: 128-bit folding for CRC-32,
              three crc32 streams for CRC-32C
     sse42    SSE4.2 alone: the table for CRC-32, crc32 streams for CRC-32C
     table    neither: the table for both */
#include <cpuid.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "path.h"

const char kPathUsage[] = "avx512|pclmul|sse42|table";

static const char* offered_path(void) {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return "table";
  const int sse42 = (ecx & bit_SSE4_2) != 0;
  const int pclmul = (ecx & bit_PCLMUL) != 0;
  int avx512 = 0;
  if ((ecx & bit_OSXSAVE) && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    avx512 = (xcr0_low & 0xE6) == 0xE6 && (ebx & bit_AVX512F) && (ebx & bit_AVX512BW) && (ebx & bit_AVX512VL) &&
             (ecx & bit_VPCLMULQDQ);
  }
  if (avx512 && sse42 && pclmul) return "avx512";
  if (sse42 && pclmul) return "pclmul";
  if (sse42) return "sse42";
  if (pclmul) return "pclmul without SSE4.2";
  return "table";
}

int path_prepare(const char* name) {
  const char* offered = offered_path();
  if (strcmp(name, offered) != 0) {
    fprintf(stderr, "FAIL: the %s path was asked for, but this processor offers %s\n", name, offered);
    return 1;
  }
  return 0;
}

int path_confirm(void) { return 0; }
