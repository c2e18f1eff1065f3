// x86-64 kernels. Each is compiled with only the instruction sets it needs and
// is chosen only when the processor reports them.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hwcrc {

// Three interleaved SSE4.2 `crc32` streams (CRC-32C only: the instruction has
// that polynomial built in), joined by table shifts.
uint32_t crc32c_x86_sse42_3way_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32c_x86_sse42_3way_entry(uint32_t previous, const uint8_t* data, size_t length);

// PCLMULQDQ folding with eight 128-bit accumulators.
uint32_t crc32_x86_pclmul_fold_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32_x86_pclmul_fold_entry(uint32_t previous, const uint8_t* data, size_t length);

// VPCLMULQDQ folding of 512-bit blocks (AVX-512).
uint32_t crc32_x86_avx512_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32_x86_avx512_entry(uint32_t previous, const uint8_t* data, size_t length);
// The same with fewer multiplies on short inputs, for Zen 5 (family 26).
uint32_t crc32_x86_avx512_zen5_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32_x86_avx512_zen5_entry(uint32_t previous, const uint8_t* data, size_t length);
uint32_t crc32c_x86_avx512_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32c_x86_avx512_entry(uint32_t previous, const uint8_t* data, size_t length);
uint32_t crc32c_x86_avx512_zen5_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32c_x86_avx512_zen5_entry(uint32_t previous, const uint8_t* data, size_t length);
// The 512-bit CRC-32C kernel without its one-pass layouts (stretches, or
// folding alone), as it was before them: the benchmark's baseline.
uint32_t crc32c_x86_avx512_stretches_update(uint32_t reg, const uint8_t* data, size_t length);
// The Zen 5 kernel with the hardware prefetcher alone: its one pass without
// the pieces' software prefetch, and folding alone above it, as it was before
// them; the benchmark's baseline for them.
uint32_t crc32c_x86_avx512_zen5_hw_prefetch_update(uint32_t reg, const uint8_t* data, size_t length);

// Above this CRC-32 on Zen 5 folds two halves side by side, as CRC-32C does
// above its one pass: from memory two sequential reads outpace one.
constexpr size_t kCrc32Zen5HalvesAbove = size_t{20} << 20;

// The 512-bit CRC-32C kernel's layout, here so tests can aim at its
// boundaries. Below kCrc32cAvx512SerialBelow bytes one `crc32` chain beats
// folding in both latency and throughput. Above the one-pass range (below)
// and from two stretches on, folding runs fused with `crc32` streams in
// stretches: each of kCrc32cAvx512FusedRounds rounds folds 256 bytes while
// each stream takes kCrc32cAvx512StreamPerRound. Within that structure three
// streams of 32 bytes measured fastest on Zen 4 (four to eight streams, and
// 48-byte shares, were slower).
constexpr size_t kCrc32cAvx512SerialBelow = 128;
constexpr size_t kCrc32cAvx512FusedRounds = 16;
constexpr size_t kCrc32cAvx512Streams = 3;
constexpr size_t kCrc32cAvx512StreamPerRound = 32;
constexpr size_t kCrc32cAvx512Stretch =
    kCrc32cAvx512Streams * kCrc32cAvx512FusedRounds * kCrc32cAvx512StreamPerRound + kCrc32cAvx512FusedRounds * 256;

// How the 512-bit CRC-32C kernel lays out an input from one_pass_from to
// one_pass_to bytes: one pass, the folded part first as one region, then
// `streams` contiguous regions for `crc32` streams. A round folds each of the
// accumulators `folds` times (64 bytes each) and takes `stream_bytes` from
// every stream. Above one_pass_to the input streams from memory, where the
// stretches with prefetch read faster; below one_pass_from the join's fixed
// cost outweighs the streams.
//
// From pieces_from to pieces_to the one pass runs piece by piece, `piece`
// bytes each, with software prefetch prefetch_rounds rounds ahead in every
// region: there the input comes from the last-level cache, and the hardware
// prefetcher alone falls behind seven regions. Above halves_above the input
// is folded as two halves read side by side (two sequential reads from memory
// outpace one), joined like the one pass's streams; between one_pass_to and
// there, or with halves_above SIZE_MAX, the stretches or folding alone.
struct Crc32cLayout {
  size_t accumulators;
  size_t folds;
  size_t streams;
  size_t stream_bytes;
  size_t one_pass_from;
  size_t one_pass_to;
  size_t pieces_from;
  size_t pieces_to;
  size_t piece;
  size_t prefetch_rounds;
  size_t halves_above;
};

// Zen 4 (measured here; see docs/performance.md): three accumulators and two
// streams of 32 bytes, a quarter of the bytes through `crc32`, beat every
// other layout tried at every length from 4 KiB to 8 MiB; below 4 KiB folding
// alone wins, from about 11 MiB the stretches.
// Software prefetch in the one pass made it 3-10 % slower there at 1-8 MiB,
// so it has none.
constexpr Crc32cLayout kCrc32cZen4Layout{3, 1, 2, 32, 4096, size_t{10} << 20, SIZE_MAX, 0, 0, 0, SIZE_MAX};
// Zen 5 (measured on family 26 model 2; see docs/performance.md): a 512-bit
// multiply issues only every other cycle while `crc32` runs more than two a
// cycle beside it, so the streams take as many bytes as the folds: two
// accumulators folded three times and six streams of 64 bytes a round. One
// pass from 2 KiB, and up to 16 MiB, where the input still fits the last-level
// cache; from 2 MiB to 8 MiB in pieces of 512 KiB, prefetched 8 rounds (3 KiB
// of the folded region, 512 bytes of each stream's) ahead. Above 20 MiB, two
// halves (from 16 MiB to 20 MiB, where part of the input is still in the
// last-level cache, they measured 0.97-1.04x folding alone).
constexpr Crc32cLayout kCrc32cZen5Layout{
    2, 3, 6, 64, 2048, size_t{16} << 20, size_t{2} << 20, size_t{8} << 20, size_t{512} << 10, 8, size_t{20} << 20};

// Which CRC-32C kernel and layout each CPU family gets: the first row whose
// family matches, family 0 for any other. Dispatch itself picks from the
// kernel table by the family's feature bit (kX86Family26); a test holds the
// two in agreement, and the benchmark prints this table.
struct Crc32cFamilyLayout {
  uint32_t cpu_family;
  const char* kernel;
  Crc32cLayout layout;
};
constexpr Crc32cFamilyLayout kCrc32cFamilyLayouts[] = {
    {26, "x86-avx512-zen5", kCrc32cZen5Layout},
    {0, "x86-avx512", kCrc32cZen4Layout},
};

}  // namespace hwcrc
