/*
 * Runs a single chain of CRC32 instructions over the raw register, with one function for each
 * polynomial. Each takes eight bytes an instruction while it can, then the last zero to seven one
 * at a time. Every step needs the register left by the one before, so the bytes must go in
 * strictly in memory order.
 */
#include "checksum/crc_arm64.h"

#include <string.h>

// GCC and clang spell the extension differently in a target attribute, and
// clang 14 offers only its builtins inside such a function.
#if defined(__clang__)
#define HWCRC_ARM_CRC __attribute__((target("crc")))
#define HWCRC_CRC32X(r, v) __builtin_arm_crc32d(r, v)
#define HWCRC_CRC32B(r, v) __builtin_arm_crc32b(r, v)
#define HWCRC_CRC32CX(r, v) __builtin_arm_crc32cd(r, v)
#define HWCRC_CRC32CB(r, v) __builtin_arm_crc32cb(r, v)
#else
#include <arm_acle.h>
#define HWCRC_ARM_CRC __attribute__((target("+crc")))
#define HWCRC_CRC32X(r, v) __crc32d(r, v)
#define HWCRC_CRC32B(r, v) __crc32b(r, v)
#define HWCRC_CRC32CX(r, v) __crc32cd(r, v)
#define HWCRC_CRC32CB(r, v) __crc32cb(r, v)
#endif

namespace hwcrc {

HWCRC_ARM_CRC uint32_t crc32_arm64_update(uint32_t reg, const uint8_t* data, size_t length) {
  while (length >= 8) {
    uint64_t word;
    // Copying avoids an aligned or type-punned read, so data may start at any address.
    memcpy(&word, data, sizeof word);
    reg = HWCRC_CRC32X(reg, word);
    data += 8;
    length -= 8;
  }
  while (length-- > 0) reg = HWCRC_CRC32B(reg, *data++);
  return reg;
}

HWCRC_ARM_CRC uint32_t crc32c_arm64_update(uint32_t reg, const uint8_t* data, size_t length) {
  // With 20 bytes this runs twice and leaves four for the byte loop.
  while (length >= 8) {
    uint64_t word;
    memcpy(&word, data, sizeof word);
    reg = HWCRC_CRC32CX(reg, word);
    data += 8;
    length -= 8;
  }
  while (length-- > 0) reg = HWCRC_CRC32CB(reg, *data++);
  return reg;
}

}  // namespace hwcrc
