// Independent oracles for the native tests, the fuzzers and the test hosts,
// written from the definitions and sharing nothing with the module's code, so
// a wrong constant there cannot hide. Needs no C++ library, so the
// runtime-free musl test can use it too; a C program gets the polynomials.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The generator polynomials, reflected as the registers are (bit 31 holds x^0).
#define HWCRC_TEST_CRC32_POLYNOMIAL 0xEDB88320u  /* 0x04C11DB7 reflected */
#define HWCRC_TEST_CRC32C_POLYNOMIAL 0x82F63B78u /* 0x1EDC6F41 reflected */

#ifdef __cplusplus

#include "checksum/crc.h"

namespace hwcrc_test {

inline uint32_t reference_polynomial(hwcrc::ChecksumKind kind) {
  return kind == hwcrc::ChecksumKind::kCrc32 ? HWCRC_TEST_CRC32_POLYNOMIAL : HWCRC_TEST_CRC32C_POLYNOMIAL;
}

// The raw register after `length` bytes, one bit at a time.
inline uint32_t bitwise_register(hwcrc::ChecksumKind kind, uint32_t reg, const uint8_t* data, size_t length) {
  const uint32_t poly = reference_polynomial(kind);
  for (size_t i = 0; i < length; ++i) {
    reg ^= data[i];
    for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ (poly & (0u - (reg & 1u)));
  }
  return reg;
}

// The finished checksum continued from a finished `previous`.
inline uint32_t bitwise_crc(hwcrc::ChecksumKind kind, uint32_t previous, const uint8_t* data, size_t length) {
  return ~bitwise_register(kind, ~previous, data, length);
}

// Node-API's status names as the error codes spell them, indexed by status.
inline constexpr const char* kStatusCodeTexts[] = {"Ok",
                                                   "InvalidArg",
                                                   "ObjectExpected",
                                                   "StringExpected",
                                                   "NameExpected",
                                                   "FunctionExpected",
                                                   "NumberExpected",
                                                   "BooleanExpected",
                                                   "ArrayExpected",
                                                   "GenericFailure",
                                                   "PendingException",
                                                   "Cancelled",
                                                   "EscapeCalledTwice",
                                                   "HandleScopeMismatch",
                                                   "CallbackScopeMismatch",
                                                   "QueueFull",
                                                   "Closing",
                                                   "BigintExpected",
                                                   "DateExpected",
                                                   "ArrayBufferExpected",
                                                   "DetachableArraybufferExpected",
                                                   "WouldDeadlock",
                                                   "NoExternalBuffersAllowed"};
inline constexpr uint32_t kStatusCount = sizeof(kStatusCodeTexts) / sizeof(kStatusCodeTexts[0]);

// The refusals' messages, as a caller sees them.
inline constexpr char kInputTypeMessage[] = "Value is none of these types `Uint8Array`, `string`, ";
inline constexpr char kOptionalMessage[] = "Value cannot be converted into an optional value";
inline constexpr char kNumberMessagePrefix[] = "Failed to convert napi value ";  // then the type's name
inline constexpr char kNumberMessageSuffix[] = " into type `unsigned 32-bit integer`";

}  // namespace hwcrc_test

#endif  // __cplusplus
