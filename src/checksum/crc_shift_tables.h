// Moving a CRC register past a fixed number of zero bytes, by table: the
// register times x^(8n) modulo P is linear in its bits, so four 256-entry
// tables (one for each byte of the register) give it in four lookups. This
// joins the registers of independent instruction streams over adjacent
// blocks without a carry-less multiply.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hwcrc {

// a * b modulo P, for reflected 32-bit values (bit 31 - i is the term x^i).
constexpr uint32_t crc_mul_mod(uint32_t a, uint32_t b, uint32_t reflected_polynomial) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i) {
    if (b & (0x80000000u >> i)) r ^= a;
    a = (a & 1u) ? (a >> 1) ^ reflected_polynomial : a >> 1;
  }
  return r;
}

// x^n modulo P by squaring, so long distances cost a few dozen steps.
constexpr uint32_t crc_xpow(uint64_t n, uint32_t reflected_polynomial) {
  uint32_t result = 0x80000000u;  // x^0
  uint32_t base = 0x40000000u;    // x^1
  while (n != 0) {
    if (n & 1u) result = crc_mul_mod(result, base, reflected_polynomial);
    base = crc_mul_mod(base, base, reflected_polynomial);
    n >>= 1;
  }
  return result;
}

struct CrcShiftTable {
  uint32_t t[4][256];
};

constexpr CrcShiftTable make_crc_shift_table(uint32_t reflected_polynomial, uint64_t bytes) {
  CrcShiftTable table{};
  const uint32_t factor = crc_xpow(8 * bytes, reflected_polynomial);
  for (int k = 0; k < 4; ++k) {
    for (uint32_t b = 0; b < 256; ++b) table.t[k][b] = crc_mul_mod(b << (8 * k), factor, reflected_polynomial);
  }
  return table;
}

// The register after `bytes` more zero bytes, for the table made for `bytes`.
inline uint32_t crc_shift(const CrcShiftTable& table, uint32_t reg) {
  return table.t[0][reg & 0xFFu] ^ table.t[1][(reg >> 8) & 0xFFu] ^ table.t[2][(reg >> 16) & 0xFFu] ^
         table.t[3][reg >> 24];
}

}  // namespace hwcrc
