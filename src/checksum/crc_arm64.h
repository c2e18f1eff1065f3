// Arm64 kernels using the Armv8 CRC32 extension, which has instructions for
// both polynomials.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hwcrc {

// Three interleaved CRC32 instruction streams, joined by table shifts.
uint32_t crc32_arm64_3way_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32_arm64_3way_entry(uint32_t previous, const uint8_t* data, size_t length);
uint32_t crc32c_arm64_3way_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32c_arm64_3way_entry(uint32_t previous, const uint8_t* data, size_t length);

// PMULL folding fused with three CRC32 instruction streams.
uint32_t crc32_arm64_pmull_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32_arm64_pmull_entry(uint32_t previous, const uint8_t* data, size_t length);
uint32_t crc32c_arm64_pmull_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32c_arm64_pmull_entry(uint32_t previous, const uint8_t* data, size_t length);

}  // namespace hwcrc
