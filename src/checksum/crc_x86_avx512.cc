// 512-bit carry-less-multiply folding (VPCLMULQDQ with AVX-512).
//
// CRC-32: four ZMM accumulators fold 256 bytes a round, each fold a pair of
// multiplies merged with the next data by one three-way XOR. They are folded
// into one ZMM, then one XMM with a single pair of multiplies, then 16-byte
// steps; a partial last block is shifted into place with masked byte
// shuffles, and Barrett reduction turns the 16 folded bytes into the
// register. Under 16 bytes one padded block. Zen 5's variant ends in fewer
// multiplies (crc32_avx512 below).
//
// CRC-32C: the same folding runs beside `crc32` instruction streams, which
// issue on integer ports the multiplier does not use, in one of two
// structures. From the layout's one_pass_from to its one_pass_to (per CPU
// family, crc_x86.h: 4 KiB to 10 MiB on Zen 4, 2 KiB to 16 MiB on Zen 5) one
// pass: the folded part is one contiguous region at the front and each stream
// owns one long region after it, so the hardware prefetcher follows every
// region; the streams' registers
// join the folded part's once, at the end, each multiplied by x^(8n) for the
// n bytes after it, a power computed at run time from a table of squarings.
// On Zen 5 the one pass runs from 2 MiB to 8 MiB in pieces of 512 KiB with software
// prefetch in every region (the input then comes from the last-level cache,
// and seven regions are more than the hardware prefetcher keeps ahead of),
// and above 20 MiB the input is folded as two halves side by side (CRC-32
// too).
// Elsewhere, above the one pass and up to 16 MiB, stretches with prefetch, laid out as
// [stream 1]..[stream 3][folded part]; each round folds 256 bytes and runs
// each stream over its share. A stream's
// register, started at zero, equals its bytes once XORed into the message
// just after them, so one multiply carries it into the stretch's last folded
// block, and the accumulators then jump the next stretch's streams with a
// fold over the longer distance. The next stretch is prefetched as the rounds
// go: its short regions are more than the hardware prefetcher follows. The
// folded 16 bytes are reduced by two more `crc32`s. Short inputs take one
// `crc32` chain alone.
#include <immintrin.h>
#include <string.h>

// GCC 12's AVX-512 cast, broadcast and extract intrinsics start from a
// deliberately undefined register, and its uninitialised-use warnings then
// fire inside its own headers wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "checksum/crc.h"
#include "checksum/crc_fold_constants.h"
#include "checksum/crc_shift_tables.h"
#include "checksum/crc_table.h"
#include "checksum/crc_x86.h"
#include "checksum/crc_x86_reduce.h"

namespace hwcrc {
namespace {

#define HWCRC_AVX512_FOLD __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.2")))

struct Constants {
  FoldConstant k2048, k1536, k1024, k512, k384, k256, k128;
};

constexpr Constants make_constants(uint32_t polynomial) {
  return Constants{fold_constant(2048, polynomial), fold_constant(1536, polynomial), fold_constant(1024, polynomial),
                   fold_constant(512, polynomial),  fold_constant(384, polynomial),  fold_constant(256, polynomial),
                   fold_constant(128, polynomial)};
}

constexpr Constants kCrc32Constants = make_constants(kCrc32Polynomial);
constexpr Constants kCrc32cConstants = make_constants(kCrc32cPolynomial);

HWCRC_AVX512_FOLD inline __m128i vec128(FoldConstant k) {
  return _mm_set_epi64x(static_cast<long long>(k.second_half), static_cast<long long>(k.first_half));
}

HWCRC_AVX512_FOLD inline __m512i vec512(FoldConstant k) {
  const long long first = static_cast<long long>(k.first_half);
  const long long second = static_cast<long long>(k.second_half);
  return _mm512_set_epi64(second, first, second, first, second, first, second, first);
}

HWCRC_AVX512_FOLD inline __m128i load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

HWCRC_AVX512_FOLD inline __m512i load512(const uint8_t* p) { return _mm512_loadu_si512(p); }

// The block moved forward by the constant's distance, XORed with `next`.
HWCRC_AVX512_FOLD inline __m128i fold128(__m128i block, __m128i k, __m128i next) {
  return _mm_ternarylogic_epi64(_mm_clmulepi64_si128(block, k, 0x00), _mm_clmulepi64_si128(block, k, 0x11), next, 0x96);
}

HWCRC_AVX512_FOLD inline __m512i fold512(__m512i block, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(block, k, 0x00), _mm512_clmulepi64_epi128(block, k, 0x11),
                                   next, 0x96);
}

HWCRC_AVX512_FOLD inline __m128i iota() { return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }

// `tail` (1..15) more bytes at `data` follow the block `x`: fold x's first
// `tail` bytes, zero-padded in front to a block of their own, into the last
// 16 bytes of the message.
HWCRC_AVX512_FOLD inline __m128i fold_partial(__m128i x, const uint8_t* data, size_t tail, __m128i k128) {
  const int keep = 16 - static_cast<int>(tail);
  const __mmask16 low = static_cast<__mmask16>((1u << keep) - 1);
  const __mmask16 high = static_cast<__mmask16>(~low);
  const __m128i shift = _mm_set1_epi8(static_cast<char>(tail));
  const __m128i last = _mm_or_si128(_mm_maskz_shuffle_epi8(low, x, _mm_add_epi8(iota(), shift)),
                                    _mm_maskz_loadu_epi8(high, data + tail - 16));
  const __m128i first = _mm_maskz_shuffle_epi8(high, x, _mm_sub_epi8(iota(), _mm_set1_epi8(static_cast<char>(keep))));
  return fold128(first, k128, last);
}

// 4..15 bytes with the register XORed into their start, zero-padded in front
// to one block (leading zeros leave a register of zero unchanged).
HWCRC_AVX512_FOLD inline __m128i short_block(uint32_t reg, const uint8_t* data, size_t length) {
  const __m128i m = _mm_xor_si128(_mm_maskz_loadu_epi8(static_cast<__mmask16>((1u << length) - 1), data),
                                  _mm_cvtsi32_si128(static_cast<int>(reg)));
  const int pad = 16 - static_cast<int>(length);
  const __mmask16 high = static_cast<__mmask16>(0xFFFFu << pad);
  return _mm_maskz_shuffle_epi8(high, m, _mm_sub_epi8(iota(), _mm_set1_epi8(static_cast<char>(pad))));
}

// The 16-byte blocks left after x, then the partial one.
HWCRC_AVX512_FOLD inline __m128i fold_blocks128(__m128i x, const uint8_t* data, size_t length, const Constants& c) {
  const __m128i k128 = vec128(c.k128);
  while (length >= 16) {
    x = fold128(x, k128, load128(data));
    data += 16;
    length -= 16;
  }
  if (length != 0) x = fold_partial(x, data, length, k128);
  return x;
}

// One ZMM accumulator on through the remaining 64-byte blocks, down to one
// XMM block, then the 16-byte and partial blocks. With kClearFirstWord (for
// CRC-32), lane 3's first eight bytes are multiplied too, by x^64 mod P into
// its last twelve: the block that comes out is the same modulo P with its
// first word zero, which the reduction then has no multiply for.
template <bool kClearFirstWord = false>
HWCRC_AVX512_FOLD inline __m128i fold_blocks512(__m512i z, const uint8_t* data, size_t length, const Constants& c) {
  const __m512i k512 = vec512(c.k512);
  while (length >= 64) {
    z = fold512(z, k512, load512(data));
    data += 64;
    length -= 64;
  }
  // Lanes 0..2 go forward to lane 3 in one pair of multiplies, each lane by
  // its own distance; lane 3's constant is zero and it keeps its own value.
  // A 128-bit multiply takes the same slot as a 512-bit one, so this costs a
  // third of folding lane by lane.
  // x^64 mod P for the block's first eight bytes: they move into its last
  // twelve, where the product of eight bytes and four lands.
  constexpr uint64_t kFirstWordOut = uint64_t{xpow_mod(63, kCrc32Polynomial)} << 32;
  const long long lane3 = kClearFirstWord ? static_cast<long long>(kFirstWordOut) : 0;
  const __m512i k =
      _mm512_set_epi64(0, lane3, static_cast<long long>(c.k128.second_half), static_cast<long long>(c.k128.first_half),
                       static_cast<long long>(c.k256.second_half), static_cast<long long>(c.k256.first_half),
                       static_cast<long long>(c.k384.second_half), static_cast<long long>(c.k384.first_half));
  const __m512i moved =
      _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(z, k, 0x00), _mm512_clmulepi64_epi128(z, k, 0x11),
                                _mm512_maskz_mov_epi64(kClearFirstWord ? 0x80 : 0xC0, z), 0x96);
  const __m256i half = _mm256_xor_si256(_mm512_castsi512_si256(moved), _mm512_extracti64x4_epi64(moved, 1));
  const __m128i x = _mm_xor_si128(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  return fold_blocks128(x, data, length, c);
}

// Four accumulators covering the last 256 bytes down to one, then the rest.
template <bool kClearFirstWord = false>
HWCRC_AVX512_FOLD inline __m128i finish(__m512i z0, __m512i z1, __m512i z2, __m512i z3, const uint8_t* data,
                                        size_t length, const Constants& c) {
  __m512i z = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(z0, vec512(c.k1536), 0x00),
                                        _mm512_clmulepi64_epi128(z0, vec512(c.k1536), 0x11), z3, 0x96);
  z = fold512(z1, vec512(c.k1024), z);
  z = fold512(z2, vec512(c.k512), z);
  return fold_blocks512<kClearFirstWord>(z, data, length, c);
}

// Fewer than 256 bytes, at least 16: one ZMM block at a time from 64 bytes
// on, single XMM blocks below.
template <bool kClearFirstWord = false>
HWCRC_AVX512_FOLD inline __m128i fold_short(uint32_t reg, const uint8_t* data, size_t length, const Constants& c) {
  const __m128i start = _mm_cvtsi32_si128(static_cast<int>(reg));
  if (length >= 64) {
    return fold_blocks512<kClearFirstWord>(_mm512_xor_si512(load512(data), _mm512_zextsi128_si512(start)), data + 64,
                                           length - 64, c);
  }
  return fold_blocks128(_mm_xor_si128(load128(data), start), data + 16, length - 16, c);
}

// --- CRC-32C: folding fused with `crc32` streams ---

constexpr size_t kFusedRounds = kCrc32cAvx512FusedRounds;
constexpr size_t kStreams = kCrc32cAvx512Streams;
constexpr size_t kStreamPerRound = kCrc32cAvx512StreamPerRound;
constexpr size_t kStream = kFusedRounds * kStreamPerRound;
constexpr size_t kFolded = kFusedRounds * 256;
constexpr size_t kStretch = kCrc32cAvx512Stretch;
static_assert(kStretch == kStreams * kStream + kFolded, "a stretch is its streams and its folded part");
static_assert(kStreamPerRound % 8 == 0, "a stream's share is whole 8-byte words");
// Past the size of a last-level cache the input streams from memory, where
// reading four regions at once costs more than the streams gain (Zen 4,
// 64 MiB: 4.2 ms fused against 2.9 ms folding alone).
constexpr size_t kFusedLimit = size_t{16} << 20;

constexpr FoldConstant fold_far(uint64_t distance_bits) {
  return FoldConstant{static_cast<uint64_t>(crc_xpow(distance_bits + 63, kCrc32cPolynomial)) << 32,
                      static_cast<uint64_t>(crc_xpow(distance_bits - 1, kCrc32cPolynomial)) << 32};
}

struct FusedConstants {
  FoldConstant jump;
  uint64_t carry[kStreams];
};

// Stream j's register is carried past the streams after it and the folded
// part, to the stretch's last folded block.
constexpr FusedConstants make_fused_constants() {
  FusedConstants f{fold_far(8 * (kStreams * kStream + 256)), {}};
  for (size_t j = 0; j < kStreams; ++j) {
    f.carry[j] = fold_far(8 * (kFolded - 16 + (kStreams - 1 - j) * kStream)).first_half;
  }
  return f;
}

constexpr FusedConstants kFused = make_fused_constants();

HWCRC_AVX512_FOLD inline __m128i carry(uint64_t reg, uint64_t k) {
  return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(reg)),
                              _mm_cvtsi64_si128(static_cast<long long>(k)), 0x00);
}

// One `crc32` chain, eight bytes at a time, then the last four, two and one.
HWCRC_AVX512_FOLD inline uint32_t crc32c_serial(uint32_t reg, const uint8_t* data, size_t length) {
  uint64_t r = reg;
  for (; length >= 8; length -= 8, data += 8) {
    uint64_t w;
    memcpy(&w, data, 8);
    r = _mm_crc32_u64(r, w);
  }
  uint32_t r32 = static_cast<uint32_t>(r);
  if (length & 4) {
    uint32_t w;
    memcpy(&w, data, 4);
    r32 = _mm_crc32_u32(r32, w);
    data += 4;
  }
  if (length & 2) {
    uint16_t w;
    memcpy(&w, data, 2);
    r32 = _mm_crc32_u16(r32, w);
    data += 2;
  }
  if (length & 1) r32 = _mm_crc32_u8(r32, *data);
  return r32;
}

// --- CRC-32C in one pass: a folded region, then long `crc32` streams ---
//
// The input is laid out as [folded part][stream 1]..[stream K], each part one
// contiguous region, so the hardware prefetcher follows K + 1 sequential
// reads and no software prefetch is needed. A round folds A accumulators F
// times (64 bytes each) and runs each stream over W words. The folded part
// takes whatever the rounds leave over, and is finished as usual; the streams
// start from zero, so each one's register joins the whole once, multiplied by
// x^(8 n) for the n bytes after it.

// a * b mod P for reflected 32-bit values, where b stands for b x^33: the
// carry-less product of two reflected 32-bit values is their product times
// x, and `crc32` over it from zero multiplies by x^32 and reduces.
HWCRC_AVX512_FOLD inline uint64_t clmul32(uint64_t a, uint64_t b) {
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_clmulepi64_si128(
      _mm_cvtsi64_si128(static_cast<long long>(a)), _mm_cvtsi64_si128(static_cast<long long>(b)), 0x00)));
}
HWCRC_AVX512_FOLD inline uint32_t mul_x33(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>(_mm_crc32_u64(0, clmul32(a, b)));
}

// x^(2^i * bits - 33) mod P for i = 0..47: the squarings of x^bits, so that
// x^(n * bits) for a run-time n is one multiply per set bit of n.
struct PowerSquares {
  uint32_t p[48];
};
constexpr PowerSquares make_power_squares(uint64_t bits) {
  PowerSquares s{};
  for (int i = 0; i < 48; ++i) s.p[i] = crc_xpow((bits << i) - 33, kCrc32cPolynomial);
  return s;
}

// x^(n * bits - 33) mod P, n > 0, by square-and-multiply over n's bits.
template <uint64_t bits>
HWCRC_AVX512_FOLD inline uint32_t power_x33(uint64_t n) {
  static_assert(bits >= 33, "the first square, x^(bits - 33), needs bits of at least 33");
  static constexpr PowerSquares kSquares = make_power_squares(bits);
  int i = __builtin_ctzll(n);
  uint32_t r = kSquares.p[i];
  for (n &= n - 1; n != 0; n &= n - 1) r = mul_x33(r, kSquares.p[__builtin_ctzll(n)]);
  return r;
}

// The accumulators, each one's distance from the last, folded into one.
// k[i] moves a 64-byte block past i more, for the accumulators' merge.
template <int A>
struct AccumulatorDistances {
  FoldConstant k[A];
};
template <int A, uint32_t kPolynomial>
constexpr AccumulatorDistances<A> make_accumulator_distances() {
  AccumulatorDistances<A> d{};
  for (int i = 1; i < A; ++i) d.k[i] = fold_constant(static_cast<uint32_t>(512 * i), kPolynomial);
  return d;
}

template <int A, uint32_t kPolynomial = kCrc32cPolynomial>
HWCRC_AVX512_FOLD inline __m512i merge_accumulators(const __m512i (&z)[A]) {
  static constexpr AccumulatorDistances<A> kDistances = make_accumulator_distances<A, kPolynomial>();
  __m512i m = z[A - 1];
  for (int a = 0; a < A - 1; ++a) m = fold512(z[a], vec512(kDistances.k[A - 1 - a]), m);
  return m;
}

template <int A, int F, int K, int W>
struct OnePass {
  static constexpr size_t kRound = size_t{64} * A * F + size_t{8} * K * W;
  // The shortest input it takes: one round after the accumulators' first load.
  static constexpr size_t kMinimum = size_t{64} * A + kRound;
};

template <int A, int F, int K, int W, size_t kAheadRounds = 0>
HWCRC_AVX512_FOLD inline uint32_t crc32c_one_pass(uint32_t reg, const uint8_t* data, size_t length) {
  using L = OnePass<A, F, K, W>;
  const size_t rounds = (length - size_t{64} * A) / L::kRound;
  const size_t stream = rounds * 8 * W;
  const size_t folded = length - K * stream;
  // Independent of the data, so it runs while the rounds do.
  uint32_t power[K];
  power[0] = power_x33<uint64_t{64} * W>(rounds);
  for (int j = 1; j < K; ++j) power[j] = mul_x33(power[j - 1], power[0]);

  static constexpr FoldConstant kFold = fold_constant(static_cast<uint32_t>(512 * A), kCrc32cPolynomial);
  const __m512i k = vec512(kFold);
  const uint8_t* f = data;
  const uint8_t* s = data + folded;
  __m512i z[A];
  for (int a = 0; a < A; ++a) z[a] = load512(f + 64 * a);
  z[0] = _mm512_xor_si512(z[0], _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
  f += 64 * A;
  uint64_t r[K] = {};
  // The end of the first stream bounds the rounds: one register fewer than a
  // count, which six streams need.
  for (const uint8_t* const first_stream_end = s + stream; s != first_stream_end;) {
    // kAheadRounds rounds ahead in each region, one line for each 64 bytes a
    // round takes from it. Near a region's end this reaches into the next
    // one, and at the input's end past it: a prefetch is only a hint, and on
    // x86 one of an address outside the buffer, even unmapped, never faults.
    if constexpr (kAheadRounds != 0) {
      for (int line = 0; line < A * F; ++line) {
        _mm_prefetch(reinterpret_cast<const char*>(f + kAheadRounds * 64 * A * F + 64 * line), _MM_HINT_T0);
      }
      for (int j = 0; j < K; ++j) {
        for (int line = 0; line < (8 * W + 63) / 64; ++line) {
          _mm_prefetch(reinterpret_cast<const char*>(s + j * stream + kAheadRounds * 8 * W + 64 * line), _MM_HINT_T0);
        }
      }
    }
    for (int i = 0; i < F; ++i) {
      for (int a = 0; a < A; ++a) z[a] = fold512(z[a], k, load512(f + 64 * (A * i + a)));
    }
    for (int w = 0; w < W; ++w) {
      for (int j = 0; j < K; ++j) {
        uint64_t word;
        memcpy(&word, s + j * stream + 8 * w, 8);
        r[j] = _mm_crc32_u64(r[j], word);
      }
    }
    f += 64 * A * F;
    s += 8 * W;
  }
  const __m128i x =
      fold_blocks512(merge_accumulators<A>(z), f, static_cast<size_t>(data + folded - f), kCrc32cConstants);
  // The folded part's register moves past all K streams, stream j's past the
  // ones after it; the products are summed before the one reduction.
  uint64_t sum = clmul32(reduce_crc32c(x), power[K - 1]);
  for (int j = 0; j < K - 1; ++j) sum ^= clmul32(r[j], power[K - 2 - j]);
  return static_cast<uint32_t>(_mm_crc32_u64(0, sum)) ^ static_cast<uint32_t>(r[K - 1]);
}

// The one pass in a frame of its own: its streams keep a dozen general
// registers busy, and inlined they would be saved and restored on every
// shorter call too.
template <int A, int F, int K, int W>
HWCRC_AVX512_FOLD __attribute__((noinline)) uint32_t crc32c_one_pass_apart(uint32_t reg, const uint8_t* data,
                                                                           size_t length) {
  return crc32c_one_pass<A, F, K, W>(reg, data, length);
}

// The one pass over pieces of kPiece bytes, each prefetched as it goes, the
// register carried from one to the next; the last piece takes what is left,
// from half a piece to one and a half.
template <int A, int F, int K, int W, size_t kPiece, size_t kAheadRounds>
HWCRC_AVX512_FOLD __attribute__((noinline)) uint32_t crc32c_one_pass_pieces(uint32_t reg, const uint8_t* data,
                                                                            size_t length) {
  static_assert(OnePass<A, F, K, W>::kMinimum <= kPiece / 2, "every piece has a round to run");
  for (; length > kPiece + kPiece / 2; data += kPiece, length -= kPiece) {
    reg = crc32c_one_pass<A, F, K, W, kAheadRounds>(reg, data, kPiece);
  }
  return crc32c_one_pass<A, F, K, W, kAheadRounds>(reg, data, length);
}

// floor(x^96 / P) less its x^64 term, as a reflected 64-bit value (bit i is
// the coefficient of x^(63 - i)): Barrett reduction of a 96-bit value.
constexpr uint64_t barrett96_quotient(uint32_t reflected_polynomial) {
  // P in normal bit order, x^32 included.
  uint64_t p = uint64_t{1} << 32;
  for (int d = 0; d < 32; ++d) p |= uint64_t{(reflected_polynomial >> (31 - d)) & 1u} << d;
  // Long division of x^96 by P: the running remainder's 33 bits, from the top,
  // and one quotient bit a step, x^64 first.
  uint64_t remainder = p ^ (uint64_t{1} << 32);  // x^96 less P x^64, shifted down by 64
  uint64_t quotient = 0;
  for (int d = 63; d >= 0; --d) {
    remainder <<= 1;
    if ((remainder >> 32) & 1u) {
      remainder ^= p;
      quotient |= uint64_t{1} << d;
    }
  }
  uint64_t reflected = 0;
  for (int e = 0; e < 64; ++e) reflected |= ((quotient >> e) & 1u) << (63 - e);
  return reflected;
}

// CRC-32 reduction in fewer multiplies than reduce_crc32, at the same depth:
// the first two words are carried past the last two by x^96 and x^64 mod P
// (one multiply each, or none for a first word known to be zero), which
// leaves a 64-bit value T, and Barrett reduction with floor(x^96 / P) gives
// T x^32 mod P in two more. reduce_crc32 carries the third word too and
// reduces with floor(x^64 / P).
template <bool kFirstWordZero>
HWCRC_AVX512_FOLD inline uint32_t reduce_crc32_few(__m128i x) {
  constexpr uint64_t kWord0 = uint64_t{xpow_mod(96, kCrc32Polynomial)} << 1;
  constexpr uint64_t kWord1 = uint64_t{xpow_mod(64, kCrc32Polynomial)} << 1;
  constexpr uint64_t kQuotient = barrett96_quotient(kCrc32Polynomial);
  constexpr uint64_t kPolynomial = uint64_t{kCrc32Polynomial} << 1;
  const __m128i k = _mm_set_epi64x(static_cast<long long>(kWord1), static_cast<long long>(kWord0));
  // Words 0 and 1, each alone in a 64-bit lane; words 2 and 3 as T's start.
  const __m128i w01 = _mm_unpacklo_epi32(x, _mm_setzero_si128());
  const __m128i w23 = _mm_unpackhi_epi64(x, x);
  __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(w01, k, 0x11), w23);
  if constexpr (!kFirstWordZero) t = _mm_xor_si128(t, _mm_clmulepi64_si128(w01, k, 0x00));
  // q = T + floor(T (floor(x^96 / P) - x^64) / x^64); the remainder is the low
  // 32 coefficients of q P, T x^32 having none.
  const __m128i q = _mm_xor_si128(
      t, _mm_slli_epi64(_mm_clmulepi64_si128(t, _mm_cvtsi64_si128(static_cast<long long>(kQuotient)), 0x00), 1));
  const __m128i r = _mm_clmulepi64_si128(q, _mm_cvtsi64_si128(static_cast<long long>(kPolynomial)), 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(r, 2));
}

// From memory: the input as two halves folded side by side, four
// accumulators each, so two sequential reads are in flight. The second half
// is whole blocks, and the first takes the bytes left over at its end; its
// register then moves past the second by x^(8n): for CRC-32C one multiply
// and a `crc32`, as a stream's does in the one pass, for CRC-32 (which has no
// instruction to reduce by) a power and a product in general registers, a
// few thousand cycles against the hundreds of thousands of the halves.
template <bool kCrc32c>
HWCRC_AVX512_FOLD __attribute__((noinline)) uint32_t crc_halves(uint32_t reg, const uint8_t* data, size_t length) {
  constexpr uint32_t kPolynomial = kCrc32c ? kCrc32cPolynomial : kCrc32Polynomial;
  const Constants& c = kCrc32c ? kCrc32cConstants : kCrc32Constants;
  constexpr int A = 4;
  constexpr size_t kBlock = size_t{64} * A;
  const size_t half = length / (2 * kBlock) * kBlock;
  const size_t second = length - half;
  static constexpr FoldConstant kFold = fold_constant(static_cast<uint32_t>(512 * A), kPolynomial);
  const __m512i k = vec512(kFold);
  __m512i z0[A], z1[A];
  for (int a = 0; a < A; ++a) {
    z0[a] = load512(data + 64 * a);
    z1[a] = load512(data + second + 64 * a);
  }
  z0[0] = _mm512_xor_si512(z0[0], _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
  const uint8_t* const end = data + half;
  for (const uint8_t* p = data + kBlock; p != end; p += kBlock) {
    for (int a = 0; a < A; ++a) {
      z0[a] = fold512(z0[a], k, load512(p + 64 * a));
      z1[a] = fold512(z1[a], k, load512(p + second + 64 * a));
    }
  }
  const __m128i x0 = fold_blocks512(merge_accumulators<A, kPolynomial>(z0), end, second - half, c);
  const __m128i x1 = fold_blocks512(merge_accumulators<A, kPolynomial>(z1), data + length, 0, c);
  if constexpr (kCrc32c) {
    return static_cast<uint32_t>(_mm_crc32_u64(0, clmul32(reduce_crc32c(x0), power_x33<8 * kBlock>(half / kBlock)))) ^
           reduce_crc32c(x1);
  } else {
    return crc_mul_mod(reduce_crc32_few<false>(x0), crc_xpow(8 * uint64_t{half}, kPolynomial), kPolynomial) ^
           reduce_crc32_few<false>(x1);
  }
}

// kFewMultiplies, for Zen 5, which issues a carry-less multiply of any width
// only every other cycle, so that a short call costs about its multiplies:
// the reduction takes four multiplies rather than five (reduce_crc32_few),
// three for inputs of whole 64-byte blocks, whose last block comes out of the
// lanes' fold with its first word zero; and a lone 16-byte block takes one
// table step (16 lookups) instead of a reduction.
template <bool kFewMultiplies>
HWCRC_AVX512_FOLD __attribute__((always_inline)) inline uint32_t crc32_avx512(uint32_t reg, const uint8_t* data,
                                                                              size_t length) {
  const Constants& c = kCrc32Constants;
  if (length < 16) {
    if (length < 4) return crc32_table_update(reg, data, length);
    return kFewMultiplies ? reduce_crc32_few<false>(short_block(reg, data, length))
                          : reduce_crc32(short_block(reg, data, length));
  }
  if (kFewMultiplies && length == 16) return crc32_table_update(reg, data, length);
  if constexpr (kFewMultiplies) {
    if (length > kCrc32Zen5HalvesAbove) return crc_halves<false>(reg, data, length);
  }
  if (length < 256) {
    if (kFewMultiplies && length >= 64 && length % 64 == 0) {
      return reduce_crc32_few<true>(fold_short<true>(reg, data, length, c));
    }
    return kFewMultiplies ? reduce_crc32_few<false>(fold_short(reg, data, length, c))
                          : reduce_crc32(fold_short(reg, data, length, c));
  }

  __m512i z0 = _mm512_xor_si512(load512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
  __m512i z1 = load512(data + 64);
  __m512i z2 = load512(data + 128);
  __m512i z3 = load512(data + 192);
  data += 256;
  length -= 256;
  const __m512i k2048 = vec512(c.k2048);
  while (length >= 256) {
    z0 = fold512(z0, k2048, load512(data));
    z1 = fold512(z1, k2048, load512(data + 64));
    z2 = fold512(z2, k2048, load512(data + 128));
    z3 = fold512(z3, k2048, load512(data + 192));
    data += 256;
    length -= 256;
  }
  if (kFewMultiplies && length % 64 == 0) return reduce_crc32_few<true>(finish<true>(z0, z1, z2, z3, data, length, c));
  return kFewMultiplies ? reduce_crc32_few<false>(finish(z0, z1, z2, z3, data, length, c))
                        : reduce_crc32(finish(z0, z1, z2, z3, data, length, c));
}

}  // namespace

HWCRC_AVX512_FOLD uint32_t crc32_x86_avx512_update(uint32_t reg, const uint8_t* data, size_t length) {
  return crc32_avx512<false>(reg, data, length);
}

HWCRC_AVX512_FOLD uint32_t crc32_x86_avx512_zen5_update(uint32_t reg, const uint8_t* data, size_t length) {
  return crc32_avx512<true>(reg, data, length);
}

namespace {
// The table lengths' way out of the entry below: a tail call, where a call
// that returns would make every path of the entry set up a frame.
__attribute__((noinline)) uint32_t crc32_table_finished(uint32_t previous, const uint8_t* data, size_t length) {
  return ~crc32_table_update(~previous, data, length);
}
}  // namespace

// Written out rather than with HWCRC_KERNEL_ENTRY, whose flattening would
// inline the table lengths' call.
HWCRC_AVX512_FOLD uint32_t crc32_x86_avx512_zen5_entry(uint32_t previous, const uint8_t* data, size_t length) {
  if (length < 4 || length == 16) return crc32_table_finished(previous, data, length);
  return ~crc32_avx512<true>(~previous, data, length);
}

namespace {

template <Crc32cLayout L, bool kOnePassApart = false>
HWCRC_AVX512_FOLD inline uint32_t crc32c_avx512(uint32_t reg, const uint8_t* data, size_t length) {
  const Constants& c = kCrc32cConstants;
  if (length < kCrc32cAvx512SerialBelow) return crc32c_serial(reg, data, length);
  if (length < 256) return reduce_crc32c(fold_short(reg, data, length, c));
  constexpr int A = static_cast<int>(L.accumulators), F = static_cast<int>(L.folds), K = static_cast<int>(L.streams),
                W = static_cast<int>(L.stream_bytes / 8);
  static_assert(L.stream_bytes % 8 == 0, "a stream's share is whole words");
  static_assert(OnePass<A, F, K, W>::kMinimum <= L.one_pass_from, "the one pass has a round to run");
  if (length >= L.one_pass_from && length <= L.one_pass_to) {
    if constexpr (L.prefetch_rounds != 0) {
      if (length >= L.pieces_from && length <= L.pieces_to)
        return crc32c_one_pass_pieces<A, F, K, W, L.piece, L.prefetch_rounds>(reg, data, length);
    }
    if constexpr (kOnePassApart) return crc32c_one_pass_apart<A, F, K, W>(reg, data, length);
    return crc32c_one_pass<A, F, K, W>(reg, data, length);
  }
  if constexpr (L.halves_above != SIZE_MAX) {
    static_assert(L.halves_above >= L.one_pass_to, "the halves start above the one pass");
    if (length > L.halves_above) return crc_halves<true>(reg, data, length);
  }

  __m512i z[4];
  if (length >= 2 * kStretch && length <= kFusedLimit) {
    const __m512i k2048 = vec512(c.k2048);
    const __m512i jump = vec512(kFused.jump);
    for (bool first = true; length >= kStretch; first = false) {
      const uint8_t* s = data;
      const uint8_t* f = data + kStreams * kStream;
      uint64_t r[kStreams] = {};
      r[0] = first ? reg : 0;
      for (int j = 0; j < 4; ++j) z[j] = first ? load512(f + 64 * j) : fold512(z[j], jump, load512(f + 64 * j));
      for (size_t round = 0;;) {
        for (size_t i = 0; i < kStreamPerRound; i += 8) {
          for (size_t j = 0; j < kStreams; ++j) {
            uint64_t w;
            memcpy(&w, s + j * kStream + i, 8);
            r[j] = _mm_crc32_u64(r[j], w);
          }
        }
        s += kStreamPerRound;
        // The next stretch, a round's share at a time: its many short regions
        // are more than the hardware prefetcher follows.
        for (size_t line = 0; line < kStretch / kFusedRounds; line += 64) {
          _mm_prefetch(reinterpret_cast<const char*>(data + kStretch + round * (kStretch / kFusedRounds) + line),
                       _MM_HINT_T0);
        }
        if (++round == kFusedRounds) break;
        f += 256;
        for (int j = 0; j < 4; ++j) z[j] = fold512(z[j], k2048, load512(f + 64 * j));
      }
      __m128i carried = carry(r[0], kFused.carry[0]);
      for (size_t j = 1; j < kStreams; ++j) carried = _mm_xor_si128(carried, carry(r[j], kFused.carry[j]));
      z[3] = _mm512_xor_si512(z[3], _mm512_inserti32x4(_mm512_setzero_si512(), carried, 3));
      data += kStretch;
      length -= kStretch;
    }
    return reduce_crc32c(finish(z[0], z[1], z[2], z[3], data, length, c));
  }
  z[0] = _mm512_xor_si512(load512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
  z[1] = load512(data + 64);
  z[2] = load512(data + 128);
  z[3] = load512(data + 192);
  data += 256;
  length -= 256;
  const __m512i k2048 = vec512(c.k2048);
  while (length >= 256) {
    z[0] = fold512(z[0], k2048, load512(data));
    z[1] = fold512(z[1], k2048, load512(data + 64));
    z[2] = fold512(z[2], k2048, load512(data + 128));
    z[3] = fold512(z[3], k2048, load512(data + 192));
    data += 256;
    length -= 256;
  }
  return reduce_crc32c(finish(z[0], z[1], z[2], z[3], data, length, c));
}

}  // namespace

HWCRC_AVX512_FOLD uint32_t crc32c_x86_avx512_update(uint32_t reg, const uint8_t* data, size_t length) {
  return crc32c_avx512<kCrc32cZen4Layout>(reg, data, length);
}

HWCRC_AVX512_FOLD uint32_t crc32c_x86_avx512_zen5_update(uint32_t reg, const uint8_t* data, size_t length) {
  return crc32c_avx512<kCrc32cZen5Layout, true>(reg, data, length);
}

HWCRC_AVX512_FOLD uint32_t crc32c_x86_avx512_stretches_update(uint32_t reg, const uint8_t* data, size_t length) {
  constexpr Crc32cLayout kNoOnePass{kCrc32cZen4Layout.accumulators,
                                    kCrc32cZen4Layout.folds,
                                    kCrc32cZen4Layout.streams,
                                    kCrc32cZen4Layout.stream_bytes,
                                    SIZE_MAX,
                                    0,
                                    SIZE_MAX,
                                    0,
                                    0,
                                    0,
                                    SIZE_MAX};
  return crc32c_avx512<kNoOnePass>(reg, data, length);
}

HWCRC_AVX512_FOLD uint32_t crc32c_x86_avx512_zen5_hw_prefetch_update(uint32_t reg, const uint8_t* data, size_t length) {
  constexpr Crc32cLayout L = kCrc32cZen5Layout;
  constexpr Crc32cLayout kHardwareOnly{
      L.accumulators, L.folds, L.streams, L.stream_bytes, L.one_pass_from, L.one_pass_to, SIZE_MAX, 0, 0, 0, SIZE_MAX};
  return crc32c_avx512<kHardwareOnly, true>(reg, data, length);
}

HWCRC_KERNEL_ENTRY(HWCRC_AVX512_FOLD, crc32_x86_avx512)
HWCRC_KERNEL_ENTRY(HWCRC_AVX512_FOLD, crc32c_x86_avx512)
HWCRC_KERNEL_ENTRY(HWCRC_AVX512_FOLD, crc32c_x86_avx512_zen5)

}  // namespace hwcrc
