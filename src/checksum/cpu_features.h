// What this processor (and its operating system) lets the kernels use. The
// answer is found once per process and kept in a single word.
#pragma once

#include <stdint.h>

namespace hwcrc {

enum CpuFeature : uint32_t {
  kX86Sse42 = 1u << 0,
  kX86Pclmul = 1u << 1,
  kX86Avx512 = 1u << 2,   // AVX-512 F, BW and VL, with the OS saving the state
  kX86Vpclmul = 1u << 3,  // VPCLMULQDQ on 512-bit registers
  // Layout choice, not instructions: AMD family 26 (Zen 5), whose CRC-32C
  // kernel lays its input out for more than one `crc32` a cycle.
  kX86Family26 = 1u << 12,
  kArmCrc32 = 1u << 8,  // the CRC32 instructions, in the state the process runs in
  kArmPmull = 1u << 9,  // 64-bit PMULL (`vmull.p64` on 32-bit Arm)
  kFeatureBits = 0xFFFFu,
  kLayoutChoiceBits = kX86Family26,
  kFeaturesProbed = 1u << 31,  // set once the word holds an answer
};

// The feature bits of the process's one cached answer (see crc.cc), probing
// the processor on the first call in the process.
uint32_t cpu_features();

// The probe itself, uncached: what cpu_features() stores.
uint32_t probe_cpu_features();

// The x86 CPU family (base plus extended, as /proc/cpuinfo shows it), 0
// elsewhere.
uint32_t probe_cpu_family();

}  // namespace hwcrc
