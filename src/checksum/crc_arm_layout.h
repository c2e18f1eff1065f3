// The Arm kernels' layout (crc_arm_3way.h, crc_arm_fused.h), for both
// execution states, here so tests can aim at its boundaries.
#pragma once

#include <stddef.h>

namespace hwcrc {

// Three CRC32 streams over blocks of this many bytes each: long ones while
// three fit, then short ones.
constexpr size_t kArmThreeWayLongBlock = 2048;
constexpr size_t kArmThreeWayShortBlock = 128;

// The fused kernel's stretch: kArmFusedRounds rounds, each running three
// streams over kArmFusedStreamPerRound bytes and folding
// kArmFusedFoldedPerRound bytes. Shorter inputs, and what is left after the
// last stretch, go to the three-stream kernel.
constexpr size_t kArmFusedRounds = 64;
constexpr size_t kArmFusedStreamPerRound = 16;
constexpr size_t kArmFusedFoldedPerRound = 64;
constexpr size_t kArmFusedStream = kArmFusedRounds * kArmFusedStreamPerRound;  // 1 KiB
constexpr size_t kArmFusedFolded = kArmFusedRounds * kArmFusedFoldedPerRound;  // 4 KiB
constexpr size_t kArmFusedStretch = 3 * kArmFusedStream + kArmFusedFolded;

}  // namespace hwcrc
