// Kernel throughput without a C++ library, so the same program builds for
// every target that has no Google Benchmark (a static musl executable, a
// Windows executable run under Wine) and for the build machine, and the
// figures of the builds can be set side by side (bench/builds.js). Every
// kernel this processor can run, at a few sizes, the fastest of several
// timed rounds; one line per measurement:
//   KERNEL KIND BYTES NANOSECONDS_PER_CALL
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "checksum/cpu_features.h"
#include "checksum/crc.h"
#include "clock.h"

namespace {

constexpr size_t kSizes[] = {256, 4096, 65536, 1 << 20};
constexpr size_t kLargest = 1 << 20;

uint64_t rng_state = 0x9E3779B97F4A7C15ull;
uint8_t next_byte() {
  rng_state ^= rng_state << 13;
  rng_state ^= rng_state >> 7;
  rng_state ^= rng_state << 17;
  return static_cast<uint8_t>(rng_state >> 32);
}

// Keeps every result alive, so no call can be dropped.
volatile uint32_t sink;

double nanoseconds_per_call(const hwcrc::CrcKernelInfo& kernel, const uint8_t* data, size_t length, int rounds,
                            double round_ns) {
  // Enough calls for one round to last about round_ns.
  uint64_t calls = 1;
  for (;;) {
    const uint64_t start = bench_clock_ns();
    uint32_t r = 0;
    for (uint64_t i = 0; i < calls; ++i) r = kernel.update(r, data, length);
    sink = r;
    const double elapsed = static_cast<double>(bench_clock_ns() - start);
    if (elapsed >= round_ns / 4 || calls >= (uint64_t{1} << 40)) {
      if (elapsed < round_ns) calls = static_cast<uint64_t>(static_cast<double>(calls) * round_ns / (elapsed + 1)) + 1;
      break;
    }
    calls *= 8;
  }
  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    const uint64_t start = bench_clock_ns();
    uint32_t r = 0;
    for (uint64_t i = 0; i < calls; ++i) r = kernel.update(r, data, length);
    sink = r;
    const double per_call = static_cast<double>(bench_clock_ns() - start) / static_cast<double>(calls);
    if (round == 0 || per_call < best) best = per_call;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
  const int rounds = quick ? 3 : 7;
  const double round_ns = quick ? 2e6 : 2e7;
  // Page-aligned start.
  uint8_t* block = static_cast<uint8_t*>(malloc(kLargest + 4096));
  if (block == nullptr) return 1;
  uint8_t* data = block + (4096 - reinterpret_cast<uintptr_t>(block) % 4096);
  for (size_t i = 0; i < kLargest; ++i) data[i] = next_byte();

  const uint32_t features = hwcrc::probe_cpu_features();
  const hwcrc::CrcKernelList kernels = hwcrc::crc_kernels();
  for (size_t length : kSizes) {
    for (size_t k = 0; k < kernels.count; ++k) {
      const hwcrc::CrcKernelInfo& kernel = kernels.entries[k];
      if (!hwcrc::crc_kernel_runs_on(kernel, features)) continue;
      const char* kind = kernel.kind == hwcrc::ChecksumKind::kCrc32 ? "crc32" : "crc32c";
      printf("%s %s %zu %.3f\n", kernel.name, kind, length,
             nanoseconds_per_call(kernel, data, length, rounds, round_ns));
      fflush(stdout);
    }
  }
  free(block);
  return 0;
}
