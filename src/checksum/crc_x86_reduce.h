// The last step of the x86-64 folding kernels: a folded 16-byte block M
// becomes the 32-bit register, M * x^32 mod P. Compiled for SSE4.2 and
// PCLMULQDQ only, so the wider kernels can inline them.
#pragma once

#include <nmmintrin.h>
#include <stdint.h>
#include <wmmintrin.h>

#include "checksum/crc.h"
#include "checksum/crc_fold_constants.h"

namespace hwcrc {

#define HWCRC_X86_REDUCE __attribute__((target("sse4.2,pclmul")))

constexpr uint64_t kCrc32BarrettPolynomial = (uint64_t{kCrc32Polynomial} << 1) | 1u;
constexpr uint64_t kCrc32BarrettQuotient = barrett_quotient(kCrc32Polynomial);
static_assert(kCrc32BarrettQuotient == 0x1F7011641u, "CRC-32 Barrett quotient");

// CRC-32: the block is four 32-bit words w0..w3 in message order, and the
// register is w0 x^128 + w1 x^96 + w2 x^64 + w3 x^32 mod P. The first three
// are carried to 64 bits by three independent multiplies, w3 x^32 is only a
// shift, and Barrett reduction takes the 64-bit sum to 32 bits: three
// multiplies deep rather than four when the words are folded one after the
// other.
HWCRC_X86_REDUCE inline uint32_t reduce_crc32(__m128i x) {
  const __m128i k01 = _mm_set_epi64x(static_cast<long long>(uint64_t{xpow_mod(95, kCrc32Polynomial)} << 32),
                                     static_cast<long long>(uint64_t{xpow_mod(127, kCrc32Polynomial)} << 32));
  const __m128i k2 = _mm_set_epi64x(0, static_cast<long long>(uint64_t{xpow_mod(63, kCrc32Polynomial)} << 32));
  const __m128i barrett =
      _mm_set_epi64x(static_cast<long long>(kCrc32BarrettPolynomial), static_cast<long long>(kCrc32BarrettQuotient));
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  // Each word alone in the top half of a 64-bit lane: w0 and w1, then w2.
  const __m128i w01 = _mm_unpacklo_epi32(_mm_setzero_si128(), x);
  const __m128i w2 = _mm_unpackhi_epi32(_mm_setzero_si128(), x);
  // The 64-bit sum lands in the high lane.
  const __m128i r =
      _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(w01, k01, 0x00), _mm_clmulepi64_si128(w01, k01, 0x11)),
                    _mm_xor_si128(_mm_clmulepi64_si128(w2, k2, 0x00), _mm_srli_si128(x, 4)));
  // Only the low 32 bits of the first product are used, and they depend only
  // on the low 32 bits of the sum, so the sum needs no mask.
  __m128i t = _mm_clmulepi64_si128(r, barrett, 0x01);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x10);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(_mm_unpackhi_epi64(r, r), t), 1));
}

// CRC-32C: the `crc32` instruction over the block's 16 bytes from zero.
HWCRC_X86_REDUCE inline uint32_t reduce_crc32c(__m128i x) {
  const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(x));
  const uint64_t high = static_cast<uint64_t>(_mm_extract_epi64(x, 1));
  return static_cast<uint32_t>(_mm_crc32_u64(_mm_crc32_u64(0, low), high));
}

}  // namespace hwcrc
