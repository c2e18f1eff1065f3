// Both checksums with three independent CRC32 instruction streams over
// adjacent blocks, for Arm64 and for 32-bit Arm (crc_arm64_3way.cc,
// crc_arm32_3way.cc). On Neoverse N1/V1 and Apple cores a `crc32x`/`crc32cx`
// has a latency of two or three cycles and a throughput of one a cycle, so one
// stream does 8 bytes every 2-3 cycles and three keep the unit busy every
// cycle (8 bytes a cycle); the 32-bit state's four-byte instructions have the
// same latency, so there the streams matter as much. The registers are joined
// by table shifts (crc_shift_tables.h), so nothing beyond the CRC32 extension
// is needed.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "checksum/crc_arm_instructions.h"
#include "checksum/crc_arm_layout.h"
#include "checksum/crc_shift_tables.h"

namespace hwcrc {
namespace {  // see crc_arm_instructions.h

struct ThreeWayShifts {
  CrcShiftTable long_block, short_block;
};

constexpr ThreeWayShifts make_three_way_shifts(uint32_t polynomial) {
  return ThreeWayShifts{make_crc_shift_table(polynomial, kArmThreeWayLongBlock),
                        make_crc_shift_table(polynomial, kArmThreeWayShortBlock)};
}

inline uint64_t arm_load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// `Crc` is one checksum's instructions (ArmCrc32Instructions and so on).
template <class Crc, size_t block>
HWCRC_ARM_CRC inline uint32_t three_way_blocks(uint32_t reg, const uint8_t* data, const CrcShiftTable& shift) {
  uint32_t a = reg, b = 0, c = 0;
  for (size_t i = 0; i < block; i += 8) {
    a = Crc::word(a, arm_load64(data + i));
    b = Crc::word(b, arm_load64(data + block + i));
    c = Crc::word(c, arm_load64(data + 2 * block + i));
  }
  return crc_shift(shift, crc_shift(shift, a) ^ b) ^ c;
}

template <class Crc>
HWCRC_ARM_CRC uint32_t three_way_update(uint32_t reg, const uint8_t* data, size_t length,
                                        const ThreeWayShifts& shifts) {
  while (length >= 3 * kArmThreeWayLongBlock) {
    reg = three_way_blocks<Crc, kArmThreeWayLongBlock>(reg, data, shifts.long_block);
    data += 3 * kArmThreeWayLongBlock;
    length -= 3 * kArmThreeWayLongBlock;
  }
  while (length >= 3 * kArmThreeWayShortBlock) {
    reg = three_way_blocks<Crc, kArmThreeWayShortBlock>(reg, data, shifts.short_block);
    data += 3 * kArmThreeWayShortBlock;
    length -= 3 * kArmThreeWayShortBlock;
  }
  while (length >= 8) {
    reg = Crc::word(reg, arm_load64(data));
    data += 8;
    length -= 8;
  }
  while (length-- > 0) reg = Crc::byte(reg, *data++);
  return reg;
}

}  // namespace
}  // namespace hwcrc
