// The checksum kernels as a static musl executable (aarch64 or x86_64).
// Debian has no C++ library for musl, so this test uses none (GoogleTest
// cannot be built for it): every compiled kernel, called directly, against a
// bitwise reference at every length up to a few blocks and every offset in
// 16 bytes, from random start registers; splits; the standard check values
// through the dispatch; and which kernel the dispatch picks with and without
// the hardware's CRC instructions. On arm64 (under qemu, which emulates
// them all) a kernel this processor cannot run is a failure; on x86-64 it is
// reported, and the runs on several processors cover the set.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "checksum/cpu_features.h"
#include "checksum/crc.h"
#include "checksum/crc_dispatch.h"
#include "oracles.h"

namespace {

using hwcrc::ChecksumKind;

#if defined(__aarch64__)
// The features that take both kinds off the table, and whether a kernel the
// processor cannot run fails the test.
constexpr uint32_t kHardwareFeatures = hwcrc::kArmCrc32;
constexpr bool kEveryKernelMustRun = true;
#else
constexpr uint32_t kHardwareFeatures = hwcrc::kX86Sse42 | hwcrc::kX86Pclmul;
constexpr bool kEveryKernelMustRun = false;
#endif

unsigned failures = 0;

#define EXPECT(cond, ...)                                             \
  do {                                                                \
    if (!(cond)) {                                                    \
      ++failures;                                                     \
      fprintf(stderr, "FAIL %s:%d: %s: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                                   \
      fputc('\n', stderr);                                            \
    }                                                                 \
  } while (0)

// The test oracle's, not taken from the code under test.
uint32_t polynomial(ChecksumKind kind) { return hwcrc_test::reference_polynomial(kind); }
const char* kind_name(ChecksumKind kind) { return kind == ChecksumKind::kCrc32 ? "crc32" : "crc32c"; }

uint32_t reference_step(uint32_t poly, uint32_t reg, uint8_t byte) {
  reg ^= byte;
  for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ (poly & (0u - (reg & 1u)));
  return reg;
}

uint64_t rng_state = 0x2545F4914F6CDD1Dull;
uint32_t next_random() {
  rng_state ^= rng_state << 13;
  rng_state ^= rng_state >> 7;
  rng_state ^= rng_state << 17;
  return static_cast<uint32_t>(rng_state >> 16);
}

constexpr size_t kMaxLength = 1100;
constexpr size_t kOffsets = 16;

void check_kernel(const hwcrc::CrcKernelInfo& kernel, const uint8_t* buffer) {
  const uint32_t poly = polynomial(kernel.kind);
  for (size_t offset = 0; offset < kOffsets; ++offset) {
    const uint32_t start = next_random();
    uint32_t expected = start;
    for (size_t length = 0; length <= kMaxLength; ++length) {
      const uint32_t got = kernel.update(start, buffer + offset, length);
      EXPECT(got == expected, "%s %s: %zu bytes at offset %zu from %08x gave %08x, expected %08x", kernel.name,
             kind_name(kernel.kind), length, offset, start, got, expected);
      if (got != expected) return;
      expected = reference_step(poly, expected, buffer[offset + length]);
    }
  }
  for (int round = 0; round < 200; ++round) {
    const size_t length = next_random() % kMaxLength;
    const size_t split = next_random() % (length + 1);
    const uint32_t start = next_random();
    const uint32_t whole = kernel.update(start, buffer, length);
    const uint32_t joined = kernel.update(kernel.update(start, buffer, split), buffer + split, length - split);
    EXPECT(whole == joined, "%s %s: split at %zu of %zu", kernel.name, kind_name(kernel.kind), split, length);
  }
}

}  // namespace

int main() {
  const uint32_t features = hwcrc::probe_cpu_features();
  uint8_t* buffer = static_cast<uint8_t*>(malloc(kMaxLength + kOffsets + 1));
  if (buffer == nullptr) return 1;
  for (size_t i = 0; i < kMaxLength + kOffsets + 1; ++i) buffer[i] = static_cast<uint8_t>(next_random());

  const hwcrc::CrcKernelList kernels = hwcrc::crc_kernels();
  bool hardware_seen = false;
  for (size_t i = 0; i < kernels.count; ++i) {
    const hwcrc::CrcKernelInfo& kernel = kernels.entries[i];
    if (kernel.required_features != 0) hardware_seen = true;
    if (!hwcrc::crc_kernel_runs_on(kernel, features)) {
      EXPECT(!kEveryKernelMustRun, "%s %s needs features this processor lacks", kernel.name, kind_name(kernel.kind));
      printf("kernel %s %s: not run, the processor lacks its instructions\n", kernel.name, kind_name(kernel.kind));
      continue;
    }
    check_kernel(kernel, buffer);
    printf("kernel %s %s: ok\n", kernel.name, kind_name(kernel.kind));
  }
  EXPECT(hardware_seen, "no hardware kernel is compiled in");

  const ChecksumKind kinds[] = {ChecksumKind::kCrc32, ChecksumKind::kCrc32c};
  for (ChecksumKind kind : kinds) {
    EXPECT(strcmp(hwcrc::select_crc_kernel(kind, 0).name, "table") == 0, "without features %s is not the table",
           kind_name(kind));
    EXPECT(hwcrc::select_crc_kernel(kind, kHardwareFeatures).required_features != 0,
           "with the CRC instructions %s does not use them", kind_name(kind));
    EXPECT((hwcrc::select_crc_kernel(kind, kHardwareFeatures).required_features & ~kHardwareFeatures) == 0,
           "%s picks a kernel that needs more than it was given", kind_name(kind));
  }
  const uint8_t* digits = reinterpret_cast<const uint8_t*>("123456789");
  EXPECT(hwcrc::crc_update(ChecksumKind::kCrc32, 0, digits, 9) == 0xCBF43926u, "crc32 check value");
  EXPECT(hwcrc::crc_update(ChecksumKind::kCrc32c, 0, digits, 9) == 0xE3069283u, "crc32c check value");
  EXPECT(hwcrc::crc_update(ChecksumKind::kCrc32c, 0x1234u, digits, 0) == 0x1234u, "empty input keeps the state");
  free(buffer);
  printf("standalone kernel test: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
