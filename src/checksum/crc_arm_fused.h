// PMULL (`vmull.p64` in the 32-bit state) folding fused with three CRC32
// instruction streams, for both checksums, for Arm64 and for 32-bit Arm
// (crc_arm64_pmull.cc, crc_arm32_pmull.cc).
//
// The input goes in stretches laid out as [stream 1][stream 2][stream 3]
// [folded part]. Each round folds 64 bytes (four accumulators, two PMULLs
// each) and runs each stream over 16 bytes, so the multiplier and the CRC unit
// work side by side: on Neoverse N1 a PMULL and a `crc32x` each issue once a
// cycle, so a round of 112 bytes needs about 8 cycles (14 bytes a cycle,
// against 8 for either alone); cores with more PMULL pipes (V1, Apple) are
// bound by the CRC unit, 16 bytes a cycle at best. A stream's register,
// started at zero, equals its bytes once XORed into the message just after
// them, so one multiply carries it into the stretch's last folded block; the
// accumulators then jump the next three streams with a fold over the longer
// distance. The folded 16 bytes become a register by two more CRC32
// instructions, and what is left after the last stretch goes to the
// three-stream kernel.
#pragma once

#include <arm_neon.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "checksum/crc.h"
#include "checksum/crc_arm_instructions.h"
#include "checksum/crc_arm_layout.h"
#include "checksum/crc_fold_constants.h"

// The CRC32 extension and, for PMULL, the crypto (AES) one. The 32-bit Arm
// files are compiled with both (see crc_arm_instructions.h).
#if defined(__aarch64__) && defined(__clang__)
#define HWCRC_ARM_PMULL __attribute__((target("crc,aes")))
#elif defined(__aarch64__)
#define HWCRC_ARM_PMULL __attribute__((target("+crc+crypto")))
#elif defined(__ARM_FEATURE_CRYPTO) || defined(__ARM_FEATURE_AES)
#define HWCRC_ARM_PMULL
#else
#error "the 32-bit Arm PMULL kernels are compiled with -mfpu=crypto-neon-fp-armv8"
#endif

namespace hwcrc {
namespace {  // see crc_arm_instructions.h

struct FusedConstants {
  FoldConstant k512, k384, k256, k128, jump;
  uint64_t carry1, carry2, carry3;
};

constexpr FusedConstants make_fused_constants(uint32_t polynomial) {
  return FusedConstants{fold_constant(512, polynomial), fold_constant(384, polynomial), fold_constant(256, polynomial),
                        fold_constant(128, polynomial),
                        fold_constant(8 * (3 * kArmFusedStream + kArmFusedFoldedPerRound), polynomial),
                        // From just after stream i to the last 16 folded bytes.
                        fold_constant(8 * (kArmFusedFolded - 16 + 2 * kArmFusedStream), polynomial).first_half,
                        fold_constant(8 * (kArmFusedFolded - 16 + kArmFusedStream), polynomial).first_half,
                        fold_constant(8 * (kArmFusedFolded - 16), polynomial).first_half};
}

inline uint64_t fused_load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

HWCRC_ARM_PMULL inline uint64x2_t load128(const uint8_t* p) { return vreinterpretq_u64_u8(vld1q_u8(p)); }

HWCRC_ARM_PMULL inline uint64x2_t pair(FoldConstant k) {
  return vcombine_u64(vcreate_u64(k.first_half), vcreate_u64(k.second_half));
}

HWCRC_ARM_PMULL inline uint64x2_t multiply_low(uint64_t a, uint64_t b) {
  return vreinterpretq_u64_p128(vmull_p64(static_cast<poly64_t>(a), static_cast<poly64_t>(b)));
}

// The block moved on by the constant's distance, XORed with `next`.
HWCRC_ARM_PMULL inline uint64x2_t fold(uint64x2_t block, uint64x2_t k, uint64x2_t next) {
  const uint64x2_t low = multiply_low(vgetq_lane_u64(block, 0), vgetq_lane_u64(k, 0));
  const uint64x2_t high =
      vreinterpretq_u64_p128(vmull_high_p64(vreinterpretq_p64_u64(block), vreinterpretq_p64_u64(k)));
  return veorq_u64(veorq_u64(low, high), next);
}

// `Crc` is one checksum's instructions, `rest` the three-stream kernel for
// what is left after the last stretch.
template <class Crc, CrcKernel rest>
HWCRC_ARM_PMULL uint32_t fused_update(uint32_t reg, const uint8_t* data, size_t length, const FusedConstants& c) {
  if (length < kArmFusedStretch) return rest(reg, data, length);
  const uint64x2_t k512 = pair(c.k512);
  uint64x2_t a0 = vdupq_n_u64(0), a1 = a0, a2 = a0, a3 = a0;
  for (bool first = true; length >= kArmFusedStretch; first = false) {
    const uint8_t* s1 = data;
    const uint8_t* s2 = data + kArmFusedStream;
    const uint8_t* s3 = data + 2 * kArmFusedStream;
    const uint8_t* f = data + 3 * kArmFusedStream;
    uint32_t r1 = first ? reg : 0, r2 = 0, r3 = 0;
    if (first) {
      a0 = load128(f);
      a1 = load128(f + 16);
      a2 = load128(f + 32);
      a3 = load128(f + 48);
    } else {
      const uint64x2_t jump = pair(c.jump);
      a0 = fold(a0, jump, load128(f));
      a1 = fold(a1, jump, load128(f + 16));
      a2 = fold(a2, jump, load128(f + 32));
      a3 = fold(a3, jump, load128(f + 48));
    }
    for (size_t round = 0;;) {
      r1 = Crc::word(Crc::word(r1, fused_load64(s1)), fused_load64(s1 + 8));
      r2 = Crc::word(Crc::word(r2, fused_load64(s2)), fused_load64(s2 + 8));
      r3 = Crc::word(Crc::word(r3, fused_load64(s3)), fused_load64(s3 + 8));
      s1 += kArmFusedStreamPerRound;
      s2 += kArmFusedStreamPerRound;
      s3 += kArmFusedStreamPerRound;
      if (++round == kArmFusedRounds) break;
      f += kArmFusedFoldedPerRound;
      a0 = fold(a0, k512, load128(f));
      a1 = fold(a1, k512, load128(f + 16));
      a2 = fold(a2, k512, load128(f + 32));
      a3 = fold(a3, k512, load128(f + 48));
    }
    a3 = veorq_u64(
        a3, veorq_u64(veorq_u64(multiply_low(r1, c.carry1), multiply_low(r2, c.carry2)), multiply_low(r3, c.carry3)));
    data += kArmFusedStretch;
    length -= kArmFusedStretch;
  }
  uint64x2_t x = fold(a0, pair(c.k384), a3);
  x = fold(a1, pair(c.k256), x);
  x = fold(a2, pair(c.k128), x);
  const uint32_t folded = Crc::word(Crc::word(0, vgetq_lane_u64(x, 0)), vgetq_lane_u64(x, 1));
  return rest(folded, data, length);
}

}  // namespace
}  // namespace hwcrc
