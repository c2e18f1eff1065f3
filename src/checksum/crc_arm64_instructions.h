// The Armv8 CRC32 instructions, for the Arm64 kernels. GCC and clang spell
// the extension differently in a target attribute, and clang 14 offers only
// its builtins inside such a function. A function using these carries
// HWCRC_ARM_CRC, or a target attribute that includes the extension.
#pragma once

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
