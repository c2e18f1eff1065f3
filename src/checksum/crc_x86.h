// x86-64 kernels. Each is compiled with only the instruction sets it needs and
// is chosen only when the processor reports them.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hwcrc {

// Three interleaved SSE4.2 `crc32` streams (CRC-32C only: the instruction has
// that polynomial built in), joined by table shifts.
uint32_t crc32c_x86_sse42_3way_update(uint32_t reg, const uint8_t* data, size_t length);

// PCLMULQDQ folding with eight 128-bit accumulators.
uint32_t crc32_x86_pclmul_fold_update(uint32_t reg, const uint8_t* data, size_t length);

// VPCLMULQDQ folding of 512-bit blocks (AVX-512).
uint32_t crc32_x86_avx512_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32c_x86_avx512_update(uint32_t reg, const uint8_t* data, size_t length);

}  // namespace hwcrc
