// Four independent 128-bit accumulators fold 64 bytes a round, which keeps the
// carry-less multiplier busy; they are then folded into one, which a table
// pass over its 16 bytes reduces to the 32-bit register.
#include <emmintrin.h>
#include <wmmintrin.h>

#include "checksum/crc.h"
#include "checksum/crc_fold_constants.h"
#include "checksum/crc_table.h"
#include "checksum/crc_x86.h"

namespace hwcrc {
namespace {

#define HWCRC_PCLMUL __attribute__((target("sse2,pclmul")))

// Each constant moves a block ahead by that many bits: 512 spans the four blocks of a round, 128
// reaches the next block.
constexpr FoldConstant kFold512 = fold_constant(512, kCrc32Polynomial);
constexpr FoldConstant kFold384 = fold_constant(384, kCrc32Polynomial);
constexpr FoldConstant kFold256 = fold_constant(256, kCrc32Polynomial);
constexpr FoldConstant kFold128 = fold_constant(128, kCrc32Polynomial);

// first_half goes in the low lane, where a load puts a block's earlier eight bytes.
HWCRC_PCLMUL inline __m128i constant_vector(FoldConstant k) {
  return _mm_set_epi64x(static_cast<long long>(k.second_half), static_cast<long long>(k.first_half));
}

// Low halves multiply (0x00) and high halves multiply (0x11); their XOR fits 128 bits and is
// congruent to the block moved on by k's distance.
HWCRC_PCLMUL inline __m128i fold(__m128i block, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, k, 0x00), _mm_clmulepi64_si128(block, k, 0x11));
}

HWCRC_PCLMUL inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

HWCRC_PCLMUL uint32_t crc32_x86_pclmul_update(uint32_t reg, const uint8_t* data, size_t length) {
  // The four loads below read 64 bytes unconditionally.
  if (length < 64) return crc32_table_update(reg, data, length);

  const __m128i k512 = constant_vector(kFold512);
  const __m128i k384 = constant_vector(kFold384);
  const __m128i k256 = constant_vector(kFold256);
  const __m128i k128 = constant_vector(kFold128);

  // The register's bits line up with the message's first 32 bits.
  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x1 = load(data + 16);
  __m128i x2 = load(data + 32);
  __m128i x3 = load(data + 48);
  data += 64;
  length -= 64;

  // 100 bytes leave 36 here: no round runs, two 16-byte steps follow, and the table takes the last
  // 4.
  while (length >= 64) {
    x0 = _mm_xor_si128(fold(x0, k512), load(data));
    x1 = _mm_xor_si128(fold(x1, k512), load(data + 16));
    x2 = _mm_xor_si128(fold(x2, k512), load(data + 32));
    x3 = _mm_xor_si128(fold(x3, k512), load(data + 48));
    data += 64;
    length -= 64;
  }

  // x0 lies 48 bytes before x3, hence 384 bits; x1 and x2 lie 32 and 16 before it.
  __m128i x = _mm_xor_si128(_mm_xor_si128(fold(x0, k384), fold(x1, k256)), _mm_xor_si128(fold(x2, k128), x3));
  while (length >= 16) {
    x = _mm_xor_si128(fold(x, k128), load(data));
    data += 16;
    length -= 16;
  }

  alignas(16) uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), x);
  // The inner call starts from 0 because reg already went into x0; its result continues over the 0
  // to 15 bytes left.
  return crc32_table_update(crc32_table_update(0, folded, 16), data, length);
}

}  // namespace hwcrc
