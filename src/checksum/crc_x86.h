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

// The 512-bit CRC-32C kernel's layout, here so tests can aim at its
// boundaries. Below kCrc32cAvx512SerialBelow bytes one `crc32` chain beats
// folding in both latency and throughput. From two stretches on, folding
// runs fused with `crc32` streams: each of kCrc32cAvx512FusedRounds rounds
// folds 256 bytes while each stream takes kCrc32cAvx512StreamPerRound. Three
// streams of 32 bytes measured fastest on Zen 4 (four to eight streams, and
// 48-byte shares, were slower: the 512-bit multiplies there already leave the
// integer side little room).
constexpr size_t kCrc32cAvx512SerialBelow = 128;
constexpr size_t kCrc32cAvx512FusedRounds = 16;
constexpr size_t kCrc32cAvx512Streams = 3;
constexpr size_t kCrc32cAvx512StreamPerRound = 32;
constexpr size_t kCrc32cAvx512Stretch =
    kCrc32cAvx512Streams * kCrc32cAvx512FusedRounds * kCrc32cAvx512StreamPerRound + kCrc32cAvx512FusedRounds * 256;

}  // namespace hwcrc
