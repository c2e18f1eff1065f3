// 32-bit Arm (Armv8 cores in the AArch32 state) kernels using the CRC32
// extension, which has instructions for both polynomials. Each file is
// compiled for Armv8 with its extensions and runs only where getauxval()
// reports them.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hwcrc {

// Three interleaved CRC32 instruction streams, joined by table shifts.
uint32_t crc32_arm32_3way_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32_arm32_3way_entry(uint32_t previous, const uint8_t* data, size_t length);
uint32_t crc32c_arm32_3way_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32c_arm32_3way_entry(uint32_t previous, const uint8_t* data, size_t length);

// `vmull.p64` folding fused with three CRC32 instruction streams.
uint32_t crc32_arm32_pmull_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32_arm32_pmull_entry(uint32_t previous, const uint8_t* data, size_t length);
uint32_t crc32c_arm32_pmull_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32c_arm32_pmull_entry(uint32_t previous, const uint8_t* data, size_t length);

}  // namespace hwcrc
