// 128-bit carry-less-multiply folding for CRC-32, for processors with
// PCLMULQDQ and SSE4.2 but no 512-bit folding. (For CRC-32C three `crc32`
// streams are as fast there and need no multiplier.)
//
// Eight XMM accumulators fold 128 bytes a round: enough independent multiplies
// to cover the instruction's latency on Intel and AMD cores alike. They are
// folded into one, then 16-byte steps follow, and a partial last block is
// shifted into place with byte shuffles from a sliding index table. The result is
// finished by Barrett reduction; under 16 bytes the table kernel does it all.
#include <nmmintrin.h>
#include <string.h>
#include <wmmintrin.h>

#include "checksum/crc.h"
#include "checksum/crc_fold_constants.h"
#include "checksum/crc_table.h"
#include "checksum/crc_x86.h"
#include "checksum/crc_x86_reduce.h"

namespace hwcrc {
namespace {

#define HWCRC_PCLMUL_FOLD __attribute__((target("sse4.2,pclmul")))

struct Constants {
  FoldConstant k1024, k896, k768, k640, k512, k384, k256, k128;
};

constexpr Constants make_constants(uint32_t polynomial) {
  return Constants{fold_constant(1024, polynomial), fold_constant(896, polynomial), fold_constant(768, polynomial),
                   fold_constant(640, polynomial),  fold_constant(512, polynomial), fold_constant(384, polynomial),
                   fold_constant(256, polynomial),  fold_constant(128, polynomial)};
}

constexpr Constants kCrc32Constants = make_constants(kCrc32Polynomial);

// Byte-shuffle indices: 16 bytes from `kSlide + 16 - n` move a block's last
// n bytes to its front, from `kSlide + n` its first n bytes to its end
// (0x80 makes a zero byte).
alignas(16) constexpr uint8_t kSlide[48] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                            0x80, 0x80, 0x80, 0x80, 0,    1,    2,    3,    4,    5,    6,    7,
                                            8,    9,    10,   11,   12,   13,   14,   15,   0x80, 0x80, 0x80, 0x80,
                                            0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

HWCRC_PCLMUL_FOLD inline __m128i vec(FoldConstant k) {
  return _mm_set_epi64x(static_cast<long long>(k.second_half), static_cast<long long>(k.first_half));
}

HWCRC_PCLMUL_FOLD inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

HWCRC_PCLMUL_FOLD inline __m128i fold(__m128i block, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(block, k, 0x00), _mm_clmulepi64_si128(block, k, 0x11)), next);
}

// `tail` (1..15) more bytes at `data` follow the block `x`: x's first `tail`
// bytes, zero-padded in front, make a block of their own, folded into the
// message's last 16 bytes.
HWCRC_PCLMUL_FOLD inline __m128i fold_partial(__m128i x, const uint8_t* data, size_t tail, __m128i k128) {
  const __m128i to_end = load(kSlide + tail);         // i >= 16 - tail: x[i - (16 - tail)]
  const __m128i to_front = load(kSlide + 16 + tail);  // i < 16 - tail: x[i + tail]
  const __m128i last = _mm_blendv_epi8(load(data + tail - 16), _mm_shuffle_epi8(x, to_front), to_end);
  return fold(_mm_shuffle_epi8(x, to_end), k128, last);
}

// Eight accumulators over the first 128 bytes and on, then one block.
HWCRC_PCLMUL_FOLD inline __m128i fold_all(uint32_t reg, const uint8_t*& data, size_t& length, const Constants& c) {
  const __m128i k128 = vec(c.k128);
  __m128i x;
  if (length >= 256) {
    __m128i a[8];
    a[0] = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
    for (int i = 1; i < 8; ++i) a[i] = load(data + 16 * i);
    data += 128;
    length -= 128;
    const __m128i k1024 = vec(c.k1024);
    while (length >= 128) {
      for (int i = 0; i < 8; ++i) a[i] = fold(a[i], k1024, load(data + 16 * i));
      data += 128;
      length -= 128;
    }
    x = a[7];
    x = fold(a[0], vec(c.k896), x);
    x = fold(a[1], vec(c.k768), x);
    x = fold(a[2], vec(c.k640), x);
    x = fold(a[3], vec(c.k512), x);
    x = fold(a[4], vec(c.k384), x);
    x = fold(a[5], vec(c.k256), x);
    x = fold(a[6], k128, x);
  } else {
    x = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
    data += 16;
    length -= 16;
  }
  while (length >= 16) {
    x = fold(x, k128, load(data));
    data += 16;
    length -= 16;
  }
  if (length != 0) x = fold_partial(x, data, length, k128);
  return x;
}

}  // namespace

HWCRC_PCLMUL_FOLD uint32_t crc32_x86_pclmul_fold_update(uint32_t reg, const uint8_t* data, size_t length) {
  if (length < 16) return crc32_table_update(reg, data, length);
  return reduce_crc32(fold_all(reg, data, length, kCrc32Constants));
}

HWCRC_KERNEL_ENTRY(HWCRC_PCLMUL_FOLD, crc32_x86_pclmul_fold)

}  // namespace hwcrc
