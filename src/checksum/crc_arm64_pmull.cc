// Arm64 with PMULL: 128-bit carry-less-multiply folding fused with three
// CRC32 instruction streams, for both checksums.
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
#include <arm_neon.h>
#include <string.h>

#include "checksum/crc.h"
#include "checksum/crc_arm64.h"
#include "checksum/crc_arm64_instructions.h"
#include "checksum/crc_fold_constants.h"

// The CRC32 extension and, for PMULL, the crypto (AES) one.
#if defined(__clang__)
#define HWCRC_ARM_PMULL __attribute__((target("crc,aes")))
#else
#define HWCRC_ARM_PMULL __attribute__((target("+crc+crypto")))
#endif

namespace hwcrc {
namespace {

constexpr size_t kRounds = 64;
constexpr size_t kStreamPerRound = 16;
constexpr size_t kFoldedPerRound = 64;
constexpr size_t kStream = kRounds * kStreamPerRound;  // 1 KiB
constexpr size_t kFolded = kRounds * kFoldedPerRound;  // 4 KiB
constexpr size_t kStretch = 3 * kStream + kFolded;

struct Constants {
  FoldConstant k512, k384, k256, k128, jump;
  uint64_t carry1, carry2, carry3;
};

constexpr Constants make_constants(uint32_t polynomial) {
  return Constants{fold_constant(512, polynomial), fold_constant(384, polynomial), fold_constant(256, polynomial),
                   fold_constant(128, polynomial), fold_constant(8 * (3 * kStream + kFoldedPerRound), polynomial),
                   // From just after stream i to the last 16 folded bytes.
                   fold_constant(8 * (kFolded - 16 + 2 * kStream), polynomial).first_half,
                   fold_constant(8 * (kFolded - 16 + kStream), polynomial).first_half,
                   fold_constant(8 * (kFolded - 16), polynomial).first_half};
}

constexpr Constants kCrc32Constants = make_constants(kCrc32Polynomial);
constexpr Constants kCrc32cConstants = make_constants(kCrc32cPolynomial);

inline uint64_t load64(const uint8_t* p) {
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

#define HWCRC_DEFINE_FUSED(name, Word, constants, rest)                                               \
  HWCRC_ARM_PMULL uint32_t name(uint32_t reg, const uint8_t* data, size_t length) {                   \
    if (length < kStretch) return rest(reg, data, length);                                            \
    const Constants& c = constants;                                                                   \
    const uint64x2_t k512 = pair(c.k512);                                                             \
    uint64x2_t a0 = vdupq_n_u64(0), a1 = a0, a2 = a0, a3 = a0;                                        \
    for (bool first = true; length >= kStretch; first = false) {                                      \
      const uint8_t* s1 = data;                                                                       \
      const uint8_t* s2 = data + kStream;                                                             \
      const uint8_t* s3 = data + 2 * kStream;                                                         \
      const uint8_t* f = data + 3 * kStream;                                                          \
      uint32_t r1 = first ? reg : 0, r2 = 0, r3 = 0;                                                  \
      if (first) {                                                                                    \
        a0 = load128(f);                                                                              \
        a1 = load128(f + 16);                                                                         \
        a2 = load128(f + 32);                                                                         \
        a3 = load128(f + 48);                                                                         \
      } else {                                                                                        \
        const uint64x2_t jump = pair(c.jump);                                                         \
        a0 = fold(a0, jump, load128(f));                                                              \
        a1 = fold(a1, jump, load128(f + 16));                                                         \
        a2 = fold(a2, jump, load128(f + 32));                                                         \
        a3 = fold(a3, jump, load128(f + 48));                                                         \
      }                                                                                               \
      for (size_t round = 0;;) {                                                                      \
        r1 = Word(Word(r1, load64(s1)), load64(s1 + 8));                                              \
        r2 = Word(Word(r2, load64(s2)), load64(s2 + 8));                                              \
        r3 = Word(Word(r3, load64(s3)), load64(s3 + 8));                                              \
        s1 += kStreamPerRound;                                                                        \
        s2 += kStreamPerRound;                                                                        \
        s3 += kStreamPerRound;                                                                        \
        if (++round == kRounds) break;                                                                \
        f += kFoldedPerRound;                                                                         \
        a0 = fold(a0, k512, load128(f));                                                              \
        a1 = fold(a1, k512, load128(f + 16));                                                         \
        a2 = fold(a2, k512, load128(f + 32));                                                         \
        a3 = fold(a3, k512, load128(f + 48));                                                         \
      }                                                                                               \
      a3 = veorq_u64(a3, veorq_u64(veorq_u64(multiply_low(r1, c.carry1), multiply_low(r2, c.carry2)), \
                                   multiply_low(r3, c.carry3)));                                      \
      data += kStretch;                                                                               \
      length -= kStretch;                                                                             \
    }                                                                                                 \
    uint64x2_t x = fold(a0, pair(c.k384), a3);                                                        \
    x = fold(a1, pair(c.k256), x);                                                                    \
    x = fold(a2, pair(c.k128), x);                                                                    \
    const uint32_t folded = Word(Word(0, vgetq_lane_u64(x, 0)), vgetq_lane_u64(x, 1));                \
    return rest(folded, data, length);                                                                \
  }

HWCRC_DEFINE_FUSED(crc32_fused, HWCRC_CRC32X, kCrc32Constants, crc32_arm64_3way_update)
HWCRC_DEFINE_FUSED(crc32c_fused, HWCRC_CRC32CX, kCrc32cConstants, crc32c_arm64_3way_update)

}  // namespace

uint32_t crc32_arm64_pmull_update(uint32_t reg, const uint8_t* data, size_t length) {
  return crc32_fused(reg, data, length);
}

uint32_t crc32c_arm64_pmull_update(uint32_t reg, const uint8_t* data, size_t length) {
  return crc32c_fused(reg, data, length);
}

HWCRC_KERNEL_ENTRY(HWCRC_ARM_PMULL, crc32_arm64_pmull)
HWCRC_KERNEL_ENTRY(HWCRC_ARM_PMULL, crc32c_arm64_pmull)

}  // namespace hwcrc
