#include "checksum/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif (defined(__aarch64__) || defined(__arm__)) && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace hwcrc {
namespace {

#if defined(__x86_64__) || defined(__i386__)
uint64_t read_xcr0() {
  uint32_t eax, edx;
  __asm__("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<uint64_t>(edx) << 32) | eax;
}

uint32_t x86_family() {
  uint32_t eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  const uint32_t base = (eax >> 8) & 0xFu;
  return base == 0xFu ? base + ((eax >> 20) & 0xFFu) : base;
}

bool x86_is_amd() {
  uint32_t eax, ebx, ecx, edx;
  // "AuthenticAMD" in EBX, EDX, ECX.
  return __get_cpuid(0, &eax, &ebx, &ecx, &edx) && ebx == 0x68747541u && edx == 0x69746E65u && ecx == 0x444D4163u;
}

uint32_t probe_x86() {
  uint32_t eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  uint32_t features = 0;
  if (x86_is_amd() && x86_family() == 26) features |= kX86Family26;
  if (ecx & bit_SSE4_2) features |= kX86Sse42;
  if (ecx & bit_PCLMUL) features |= kX86Pclmul;

  // 512-bit kernels need the CPU bits and the OS saving opmask, ZMM0-15 upper
  // halves and ZMM16-31 (XCR0 bits 5..7) along with SSE and AVX state.
  const bool os_saves_avx512 = (ecx & bit_OSXSAVE) && (read_xcr0() & 0xE6) == 0xE6;
  if (os_saves_avx512 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
    const bool avx512 = (ebx & bit_AVX512F) && (ebx & bit_AVX512BW) && (ebx & bit_AVX512VL);
    if (avx512) features |= kX86Avx512;
    if (avx512 && (ecx & bit_VPCLMULQDQ)) features |= kX86Vpclmul;
  }
  return features;
}
#endif

#if defined(__aarch64__) && defined(__linux__)
// The bit positions of the Linux arm64 ABI, for C libraries whose headers
// leave them out.
constexpr unsigned long kHwcapPmull = 1ul << 4;
constexpr unsigned long kHwcapCrc32 = 1ul << 7;

uint32_t probe_arm64() {
  const unsigned long hwcap = getauxval(AT_HWCAP);
  uint32_t features = 0;
  if (hwcap & kHwcapCrc32) features |= kArmCrc32;
  if (hwcap & kHwcapPmull) features |= kArmPmull;
  return features;
}
#endif

#if defined(__arm__) && defined(__linux__)
// The Linux 32-bit Arm ABI's bits. An Armv8 core in the 32-bit state reports
// its CRC32 and PMULL instructions in AT_HWCAP2; `vmull.p64` works on NEON
// registers, which AT_HWCAP reports.
constexpr unsigned long kHwcapNeon = 1ul << 12;
constexpr unsigned long kHwcap2Pmull = 1ul << 1;
constexpr unsigned long kHwcap2Crc32 = 1ul << 4;

uint32_t probe_arm32() {
  const unsigned long hwcap2 = getauxval(AT_HWCAP2);
  uint32_t features = 0;
  if (hwcap2 & kHwcap2Crc32) features |= kArmCrc32;
  if ((hwcap2 & kHwcap2Pmull) && (getauxval(AT_HWCAP) & kHwcapNeon)) features |= kArmPmull;
  return features;
}
#endif

}  // namespace

uint32_t probe_cpu_family() {
#if defined(__x86_64__) || defined(__i386__)
  return x86_family();
#else
  return 0;
#endif
}

uint32_t probe_cpu_features() {
#if defined(__x86_64__) || defined(__i386__)
  return probe_x86();
#elif defined(__aarch64__) && defined(__linux__)
  return probe_arm64();
#elif defined(__arm__) && defined(__linux__)
  return probe_arm32();
#else
  return 0;
#endif
}

}  // namespace hwcrc
