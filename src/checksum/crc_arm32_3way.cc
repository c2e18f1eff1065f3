// The three-stream kernels (crc_arm_3way.h) for 32-bit Arm, in an object
// compiled with the CRC32 extension.
#include "checksum/crc.h"
#include "checksum/crc_arm32.h"
#include "checksum/crc_arm_3way.h"

namespace hwcrc {
namespace {

constexpr ThreeWayShifts kCrc32Shifts = make_three_way_shifts(kCrc32Polynomial);
constexpr ThreeWayShifts kCrc32cShifts = make_three_way_shifts(kCrc32cPolynomial);

}  // namespace

uint32_t crc32_arm32_3way_update(uint32_t reg, const uint8_t* data, size_t length) {
  return three_way_update<ArmCrc32Instructions>(reg, data, length, kCrc32Shifts);
}

uint32_t crc32c_arm32_3way_update(uint32_t reg, const uint8_t* data, size_t length) {
  return three_way_update<ArmCrc32cInstructions>(reg, data, length, kCrc32cShifts);
}

HWCRC_KERNEL_ENTRY(HWCRC_ARM_CRC, crc32_arm32_3way)
HWCRC_KERNEL_ENTRY(HWCRC_ARM_CRC, crc32c_arm32_3way)

}  // namespace hwcrc
