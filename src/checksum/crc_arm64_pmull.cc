// The fused PMULL kernels (crc_arm_fused.h) for Arm64.
#include "checksum/crc.h"
#include "checksum/crc_arm64.h"
#include "checksum/crc_arm_fused.h"

namespace hwcrc {
namespace {

// Fold distances depend on the polynomial, so each set belongs with the instructions of the same
// checksum.
constexpr FusedConstants kCrc32Constants = make_fused_constants(kCrc32Polynomial);
constexpr FusedConstants kCrc32cConstants = make_fused_constants(kCrc32cPolynomial);

}  // namespace

// The three-stream kernel passed here handles inputs shorter than one stretch from the start, and
// otherwise continues from the folded register.
uint32_t crc32_arm64_pmull_update(uint32_t reg, const uint8_t* data, size_t length) {
  return fused_update<ArmCrc32Instructions, crc32_arm64_3way_update>(reg, data, length, kCrc32Constants);
}

uint32_t crc32c_arm64_pmull_update(uint32_t reg, const uint8_t* data, size_t length) {
  return fused_update<ArmCrc32cInstructions, crc32c_arm64_3way_update>(reg, data, length, kCrc32cConstants);
}

// This target includes the CRC32 extension, which the inlined three-stream code also needs.
HWCRC_KERNEL_ENTRY(HWCRC_ARM_PMULL, crc32_arm64_pmull)
HWCRC_KERNEL_ENTRY(HWCRC_ARM_PMULL, crc32c_arm64_pmull)

}  // namespace hwcrc
