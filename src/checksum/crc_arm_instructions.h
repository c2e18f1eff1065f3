// The Armv8 CRC32 instructions, for the Arm kernels of both execution states.
//
// Arm64: GCC and clang spell the extension differently in a target
// attribute, and clang 14 offers only its builtins inside such a function. A
// function using these carries HWCRC_ARM_CRC, or a target attribute that
// includes the extension.
//
// 32-bit Arm: the files using these are compiled whole for Armv8 with the
// extension (CMakeLists.txt gives them their own flags), so HWCRC_ARM_CRC is
// empty. That state has no eight-byte instruction: HWCRC_CRC32X is two
// four-byte ones.
#pragma once

#include <stdint.h>

#if defined(__aarch64__)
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
#elif defined(__arm__)
#if !defined(__ARM_FEATURE_CRC32)
#error "the 32-bit Arm kernels are compiled with -march=armv8-a+crc"
#endif
#include <arm_acle.h>
#define HWCRC_ARM_CRC
#define HWCRC_CRC32X(r, v) __crc32d(r, v)
#define HWCRC_CRC32B(r, v) __crc32b(r, v)
#define HWCRC_CRC32CX(r, v) __crc32cd(r, v)
#define HWCRC_CRC32CB(r, v) __crc32cb(r, v)
#else
#error "the Arm CRC32 instructions exist only on Arm"
#endif

namespace hwcrc {
// Internal to each file that includes this (as are the shared kernel bodies):
// on 32-bit Arm such a file is compiled for Armv8, and its copy of an inline
// function must never be the one that code running anywhere links to.
namespace {

// Each checksum's instructions, for the kernel bodies shared by both states:
// `word` takes eight bytes, `byte` one.
struct ArmCrc32Instructions {
  HWCRC_ARM_CRC __attribute__((always_inline)) static uint32_t word(uint32_t reg, uint64_t v) {
    return HWCRC_CRC32X(reg, v);
  }
  HWCRC_ARM_CRC __attribute__((always_inline)) static uint32_t byte(uint32_t reg, uint8_t v) {
    return HWCRC_CRC32B(reg, v);
  }
};

struct ArmCrc32cInstructions {
  HWCRC_ARM_CRC __attribute__((always_inline)) static uint32_t word(uint32_t reg, uint64_t v) {
    return HWCRC_CRC32CX(reg, v);
  }
  HWCRC_ARM_CRC __attribute__((always_inline)) static uint32_t byte(uint32_t reg, uint8_t v) {
    return HWCRC_CRC32CB(reg, v);
  }
};

}  // namespace
}  // namespace hwcrc
