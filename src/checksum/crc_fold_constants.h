// Constants for folding with carry-less multiplication, derived by the
// compiler from the polynomial.
//
// In a reflected CRC the first byte in memory holds the highest powers of x.
// A 16-byte block loaded little-endian is a polynomial A = H*x^64 + L, where H
// (the low 64-bit lane) is its first eight bytes. Moving A forward over D more
// bits of message means multiplying by x^D modulo P:
//   A*x^D = H*(x^(D+64) mod P) + L*(x^D mod P)            (mod P)
// Each product is under 96 bits, so it can be XORed into the block D bits on.
// A carry-less multiply of two reflected 64-bit operands comes out one bit
// short of a reflected 128-bit product, so the constant carries one factor of
// x less than the power it stands for: x^(D+63) and x^(D-1). Reflected into
// the top half of a 64-bit lane, those line the product up exactly with the
// next block's bits.
#pragma once

#include <stdint.h>

namespace hwcrc {

// x^n mod P as a reflected 32-bit value (bit 31 - i is the coefficient of x^i).
constexpr uint32_t xpow_mod(uint32_t n, uint32_t reflected_polynomial) {
  uint32_t r = 0x80000000u;  // x^0
  for (uint32_t i = 0; i < n; ++i) r = (r & 1u) ? (r >> 1) ^ reflected_polynomial : r >> 1;
  return r;
}

struct FoldConstant {
  uint64_t first_half;   // multiplies the low lane, the block's first 8 bytes
  uint64_t second_half;  // multiplies the high lane, its last 8 bytes
};

constexpr FoldConstant fold_constant(uint32_t distance_bits, uint32_t reflected_polynomial) {
  return FoldConstant{static_cast<uint64_t>(xpow_mod(distance_bits + 63, reflected_polynomial)) << 32,
                      static_cast<uint64_t>(xpow_mod(distance_bits - 1, reflected_polynomial)) << 32};
}

// Barrett reduction, which takes a 64-bit remainder to 32 bits, needs the
// polynomial with its x^32 term and floor(x^64 / P), both as reflected 33-bit
// values.
constexpr uint64_t reflect33(uint64_t v) {
  uint64_t r = 0;
  for (int i = 0; i < 33; ++i) r |= ((v >> i) & 1u) << (32 - i);
  return r;
}

constexpr uint64_t barrett_quotient(uint32_t reflected_polynomial) {
  uint64_t normal = uint64_t{1} << 32;  // x^32
  for (int i = 0; i < 32; ++i) normal |= static_cast<uint64_t>((reflected_polynomial >> i) & 1u) << (31 - i);
  // Long division of x^64 by P. After taking in the dividend's term of degree
  // d the window's bit k is the remainder's term of degree d + k.
  uint64_t window = 0;
  uint64_t quotient = 0;
  for (int d = 64; d >= 0; --d) {
    window = (window << 1) | (d == 64 ? 1u : 0u);
    if ((window >> 32) & 1u) {
      window ^= normal;
      quotient |= uint64_t{1} << d;
    }
  }
  return reflect33(quotient);
}

}  // namespace hwcrc
