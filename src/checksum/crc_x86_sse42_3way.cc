// CRC-32C with three independent `crc32` instruction streams. One stream is
// bound by the instruction's latency (three cycles for eight bytes); three
// over adjacent blocks keep the unit busy every cycle. The streams' registers
// are joined by shifting with tables (crc_shift_tables.h), so this kernel
// needs nothing beyond SSE4.2.
#include <nmmintrin.h>
#include <string.h>

#include "checksum/crc.h"
#include "checksum/crc_shift_tables.h"
#include "checksum/crc_x86.h"

namespace hwcrc {
namespace {

#define HWCRC_SSE42 __attribute__((target("sse4.2")))

// Two block sizes: long blocks for the bulk, short ones for what is left.
constexpr size_t kLongBlock = 2048;
constexpr size_t kShortBlock = 128;
constexpr CrcShiftTable kLongShift = make_crc_shift_table(kCrc32cPolynomial, kLongBlock);
constexpr CrcShiftTable kShortShift = make_crc_shift_table(kCrc32cPolynomial, kShortBlock);

HWCRC_SSE42 inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Three blocks of `block` bytes each from `data`, continuing `reg`.
template <size_t block>
HWCRC_SSE42 inline uint32_t three_blocks(uint32_t reg, const uint8_t* data, const CrcShiftTable& shift) {
  uint64_t a = reg, b = 0, c = 0;
  for (size_t i = 0; i < block; i += 8) {
    a = _mm_crc32_u64(a, load64(data + i));
    b = _mm_crc32_u64(b, load64(data + block + i));
    c = _mm_crc32_u64(c, load64(data + 2 * block + i));
  }
  // a and b, each moved past the blocks after it, joined with c.
  const uint32_t ab = crc_shift(shift, static_cast<uint32_t>(a)) ^ static_cast<uint32_t>(b);
  return crc_shift(shift, ab) ^ static_cast<uint32_t>(c);
}

}  // namespace

HWCRC_SSE42 uint32_t crc32c_x86_sse42_3way_update(uint32_t reg, const uint8_t* data, size_t length) {
  while (length >= 3 * kLongBlock) {
    reg = three_blocks<kLongBlock>(reg, data, kLongShift);
    data += 3 * kLongBlock;
    length -= 3 * kLongBlock;
  }
  while (length >= 3 * kShortBlock) {
    reg = three_blocks<kShortBlock>(reg, data, kShortShift);
    data += 3 * kShortBlock;
    length -= 3 * kShortBlock;
  }
  uint64_t r = reg;
  while (length >= 8) {
    r = _mm_crc32_u64(r, load64(data));
    data += 8;
    length -= 8;
  }
  uint32_t r32 = static_cast<uint32_t>(r);
  while (length-- > 0) r32 = _mm_crc32_u8(r32, *data++);
  return r32;
}

HWCRC_KERNEL_ENTRY(HWCRC_SSE42, crc32c_x86_sse42_3way)

}  // namespace hwcrc
