// Both checksums with three independent CRC32 instruction streams over
// adjacent blocks. On Neoverse N1/V1 and Apple cores a `crc32x`/`crc32cx` has
// a latency of two or three cycles and a throughput of one a cycle, so one
// stream does 8 bytes every 2-3 cycles and three keep the unit busy every
// cycle (8 bytes a cycle). The registers are joined by table shifts
// (crc_shift_tables.h), so nothing beyond the CRC32 extension is needed.
#include <string.h>

#include "checksum/crc.h"
#include "checksum/crc_arm64.h"
#include "checksum/crc_arm64_instructions.h"
#include "checksum/crc_shift_tables.h"

namespace hwcrc {
namespace {

// Bytes per stream in one pass of the long loop, so a pass takes 3 * 2048 = 6144 bytes. Each block
// length must stay a multiple of 8, because the inner loop steps by whole words and would
// otherwise read beyond its block into the next stream's bytes.
constexpr size_t kLongBlock = 2048;
// Serves what the long loop leaves, 384 bytes a pass. With 7005 bytes, one long pass leaves 861,
// two short passes leave 93, eleven single words leave 5, and those go one byte at a time.
constexpr size_t kShortBlock = 128;

// One table per block length, each moving a register past that many bytes. Joining uses the same
// table twice: the first stream's register is shifted one block and XORed with the second's, then
// that result is shifted one block more and XORed with the third's.
struct Shifts {
  CrcShiftTable long_block, short_block;
};

// Built at compile time. The initializers are positional and both members have the same type, so
// swapping the two would still compile but join the streams at the wrong distance.
constexpr Shifts kCrc32Shifts{make_crc_shift_table(kCrc32Polynomial, kLongBlock),
                              make_crc_shift_table(kCrc32Polynomial, kShortBlock)};
constexpr Shifts kCrc32cShifts{make_crc_shift_table(kCrc32cPolynomial, kLongBlock),
                               make_crc_shift_table(kCrc32cPolynomial, kShortBlock)};

// Going through memcpy permits input at any alignment. The word keeps the machine's byte order; on
// a little-endian core the first byte in memory is the lowest, which the CRC32 instructions take
// in first.
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// One kernel body for both polynomials: `Word` and `Byte` are the
// instruction for eight bytes and for one.
#define HWCRC_DEFINE_THREE_WAY(name, Word, Byte, shifts)                                                       \
  template <size_t block>                                                                                      \
  HWCRC_ARM_CRC inline uint32_t name##_blocks(uint32_t reg, const uint8_t* data, const CrcShiftTable& shift) { \
    uint32_t a = reg, b = 0, c = 0;                                                                            \
    for (size_t i = 0; i < block; i += 8) {                                                                    \
      a = Word(a, load64(data + i));                                                                           \
      b = Word(b, load64(data + block + i));                                                                   \
      c = Word(c, load64(data + 2 * block + i));                                                               \
    }                                                                                                          \
    return crc_shift(shift, crc_shift(shift, a) ^ b) ^ c;                                                      \
  }                                                                                                            \
  HWCRC_ARM_CRC uint32_t name(uint32_t reg, const uint8_t* data, size_t length) {                              \
    while (length >= 3 * kLongBlock) {                                                                         \
      reg = name##_blocks<kLongBlock>(reg, data, shifts.long_block);                                           \
      data += 3 * kLongBlock;                                                                                  \
      length -= 3 * kLongBlock;                                                                                \
    }                                                                                                          \
    while (length >= 3 * kShortBlock) {                                                                        \
      reg = name##_blocks<kShortBlock>(reg, data, shifts.short_block);                                         \
      data += 3 * kShortBlock;                                                                                 \
      length -= 3 * kShortBlock;                                                                               \
    }                                                                                                          \
    while (length >= 8) {                                                                                      \
      reg = Word(reg, load64(data));                                                                           \
      data += 8;                                                                                               \
      length -= 8;                                                                                             \
    }                                                                                                          \
    while (length-- > 0) reg = Byte(reg, *data++);                                                             \
    return reg;                                                                                                \
  }

// The instructions and the tables of one expansion must belong to the same polynomial. A mismatch
// would show only from 384 bytes up, since shorter inputs never reach a table shift.
HWCRC_DEFINE_THREE_WAY(crc32_three_way, HWCRC_CRC32X, HWCRC_CRC32B, kCrc32Shifts)
HWCRC_DEFINE_THREE_WAY(crc32c_three_way, HWCRC_CRC32CX, HWCRC_CRC32CB, kCrc32cShifts)

}  // namespace

// Takes and returns the raw register, without complements. A length of 0 returns `reg` unchanged
// and reads nothing, which the PMULL kernel relies on when its stretches use up the input exactly.
uint32_t crc32_arm64_3way_update(uint32_t reg, const uint8_t* data, size_t length) {
  return crc32_three_way(reg, data, length);
}

uint32_t crc32c_arm64_3way_update(uint32_t reg, const uint8_t* data, size_t length) {
  return crc32c_three_way(reg, data, length);
}

// The attribute has to match the one on the kernel body, so that the body can be inlined into the
// entry. With zero length the two complements cancel and `previous` comes back.
HWCRC_KERNEL_ENTRY(HWCRC_ARM_CRC, crc32_arm64_3way)
HWCRC_KERNEL_ENTRY(HWCRC_ARM_CRC, crc32c_arm64_3way)

}  // namespace hwcrc
