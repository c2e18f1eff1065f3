// Paired A/B timing of the 512-bit kernels: this tree's against the same
// file built from another revision (its namespace renamed to hwcrc_base at
// compile time), with ISA-L beside them. Each round times a short batch of
// every kernel in a fresh random order, so a change in the machine's speed
// falls on all of them alike; a ratio is the median over the rounds of that
// round's ratio. Usage: kernel_ab crc32|crc32c LENGTH [chained]
#include <isa-l/crc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "checksum/crc_x86.h"

namespace hwcrc_base {
uint32_t crc32_x86_avx512_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32c_x86_avx512_update(uint32_t reg, const uint8_t* data, size_t length);
}  // namespace hwcrc_base

namespace {

using Kernel = uint32_t (*)(uint32_t, const uint8_t*, size_t);

uint32_t isal_crc32(uint32_t reg, const uint8_t* p, size_t n) { return ~crc32_gzip_refl(~reg, p, n); }
uint32_t isal_crc32c(uint32_t reg, const uint8_t* p, size_t n) {
  return crc32_iscsi(const_cast<uint8_t*>(p), static_cast<int>(n), reg);
}

volatile uint32_t sink;

// Nanoseconds a call over `iterations` calls, each from zero (independent)
// or from the one before (chained).
double time_calls(Kernel f, const uint8_t* p, size_t n, int iterations, bool chained) {
  uint32_t r = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) {
    r = chained ? f(r, p, n) : r ^ f(0, p, n);
    asm volatile("" ::: "memory");
  }
  sink = r;
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / iterations;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s crc32|crc32c LENGTH [chained]\n", argv[0]);
    return 2;
  }
  const bool crc32c = strcmp(argv[1], "crc32c") == 0;
  const size_t n = strtoull(argv[2], nullptr, 0);
  const bool chained = argc > 3 && strcmp(argv[3], "chained") == 0;
  auto* data = static_cast<uint8_t*>(aligned_alloc(4096, (n + 4095) / 4096 * 4096 + 4096));
  std::mt19937_64 random(1);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(random());

  const char* names[] = {"this tree", "base", "isa-l"};
  const Kernel kernels[] = {crc32c ? hwcrc::crc32c_x86_avx512_update : hwcrc::crc32_x86_avx512_update,
                            crc32c ? hwcrc_base::crc32c_x86_avx512_update : hwcrc_base::crc32_x86_avx512_update,
                            crc32c ? isal_crc32c : isal_crc32};
  for (const Kernel k : kernels) {
    if (k(0x12345678u, data, n) != kernels[0](0x12345678u, data, n)) {
      fprintf(stderr, "the kernels disagree at %zu bytes\n", n);
      return 1;
    }
  }
  const int iterations = static_cast<int>(std::max<size_t>(1, 4000000 / std::max<size_t>(n, 64)));
  std::vector<double> times[3], base_ratio, isal_ratio;
  for (int round = 0; round < 301; ++round) {
    int order[3] = {0, 1, 2};
    std::shuffle(order, order + 3, random);
    double t[3];
    for (const int i : order) t[i] = time_calls(kernels[i], data, n, iterations, chained);
    for (int i = 0; i < 3; ++i) times[i].push_back(t[i]);
    base_ratio.push_back(t[1] / t[0]);
    isal_ratio.push_back(t[2] / t[0]);
  }
  printf("%s %zu B %s:", argv[1], n, chained ? "chained" : "independent");
  for (int i = 0; i < 3; ++i) printf(" %s %.2f ns,", names[i], median(times[i]));
  printf(" base/this %.3f, isa-l/this %.3f\n", median(base_ratio), median(isal_ratio));
  return 0;
}
