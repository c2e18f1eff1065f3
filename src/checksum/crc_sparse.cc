// Reduction modulo a sparse multiple of the polynomial.
//
// If Q = x^(64 d) + x^(64 t1) + ... + 1 is a multiple of the CRC polynomial
// P, then any message M has M mod P = (M mod Q) mod P, and M mod Q is cheap
// to take from the front: the 64-bit word at word index w stands for the
// highest terms left, and x^(64 d) = x^(64 t1) + ... + 1 modulo Q, so the
// word can be cleared after XORing it into the words d - t1, ..., d - 0
// further on. Words are whole 64-bit units of the reflected bit stream
// (byte-major, least significant bit first), so that is a plain XOR of
// eight bytes into eight bytes, with no shifts and no lookups. After the
// first words - d words have been cleared, what remains is the last d words
// and the odd bytes, and their CRC with the register at zero is the CRC of
// the whole. The register goes in as it does for any reflected CRC: XORed
// into the first four bytes.
//
// The exponents were found by a meet-in-the-middle search over x^(64 k) mod
// P for small k; the static_asserts below check that each Q is a multiple of
// its polynomial. CRC-32C's polynomial has the factor x + 1, so its
// multiples have an even number of terms: it takes six, CRC-32 five.
#include "checksum/crc_sparse.h"

#include <string.h>

#include "checksum/crc.h"
#include "checksum/crc_table.h"

namespace hwcrc {
namespace {

// x^(64 k) mod P in the reflected representation of the kernels, where the
// constant 1 is the top bit.
constexpr uint32_t x_to_64k_mod(uint32_t polynomial, unsigned k) {
  uint32_t r = 0x80000000u;
  for (unsigned bit = 0; bit < 64 * k; ++bit) r = (r >> 1) ^ ((r & 1u) ? polynomial : 0u);
  return r;
}

template <size_t N>
constexpr bool is_multiple(uint32_t polynomial, const unsigned (&exponents)[N]) {
  uint32_t sum = 0;
  for (unsigned k : exponents) sum ^= x_to_64k_mod(polynomial, k);
  return sum == 0;
}

// Q by its exponents in 64-bit words, highest first.
template <unsigned... Terms>
struct SparseMultiple {
  static constexpr unsigned terms[] = {Terms...};
};
using Crc32Multiple = SparseMultiple<300, 155, 117, 89, 0>;
using Crc32cMultiple = SparseMultiple<209, 144, 54, 39, 14, 0>;
static_assert(is_multiple(kCrc32Polynomial, Crc32Multiple::terms), "CRC-32 sparse multiple");
static_assert(is_multiple(kCrc32cPolynomial, Crc32cMultiple::terms), "CRC-32C sparse multiple");

// Two words at a time: the smallest distance a word is moved is far more than
// two words, so both are final when read. The vector type becomes one
// SIMD128 register where the build has SIMD128, and two 64-bit ones where not.
typedef uint64_t Pair __attribute__((vector_size(16)));

inline Pair load_pair(const uint8_t* p) {
  Pair v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline void xor_pair(uint8_t* p, Pair v) {
  const Pair w = load_pair(p) ^ v;
  memcpy(p, &w, sizeof w);
}

template <unsigned D, unsigned... Lower>
uint32_t reduce_in_place(SparseMultiple<D, Lower...>, CrcKernel table, uint32_t reg, uint8_t* data, size_t length) {
  // Every word cleared is one the tables need not take; the margin keeps the
  // setup from costing more than the few words it would clear.
  if (length < 8 * (D + 16)) return table(reg, data, length);
  for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(data[i] ^ (reg >> (8 * i)));
  // An even count, the farthest word written being the last whole one.
  const size_t cleared = (length / 8 - D) & ~size_t{1};
  for (size_t w = 0; w < cleared; w += 2) {
    uint8_t* p = data + 8 * w;
    const Pair v = load_pair(p);
    (xor_pair(p + 8 * (D - Lower), v), ...);
  }
  return table(0, data + 8 * cleared, length - 8 * cleared);
}

}  // namespace

uint32_t crc32_sparse_update_in_place(uint32_t reg, uint8_t* data, size_t length) {
  return reduce_in_place(Crc32Multiple{}, crc32_table_update, reg, data, length);
}

uint32_t crc32c_sparse_update_in_place(uint32_t reg, uint8_t* data, size_t length) {
  return reduce_in_place(Crc32cMultiple{}, crc32c_table_update, reg, data, length);
}

}  // namespace hwcrc
