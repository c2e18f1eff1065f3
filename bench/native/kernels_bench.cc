// Kernel throughput, side by side with ISA-L, zlib and a memory-read ceiling
// (the same bytes XOR-reduced with the widest loads the processor has). Every
// kernel this processor can run is measured, not only the one dispatch picks.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <isa-l/crc.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "checksum/cpu_features.h"
#include "checksum/crc.h"

namespace {

constexpr size_t kLargest = size_t{64} << 20;

uint8_t* test_bytes() {
  static uint8_t* bytes = [] {
    // Page-aligned, with room for a start offset.
    auto* p = static_cast<uint8_t*>(aligned_alloc(4096, kLargest + 4096));
    std::mt19937_64 random(1);
    for (size_t i = 0; i < kLargest + 4096; i += 8) {
      const uint64_t word = random();
      memcpy(p + i, &word, 8);
    }
    return p;
  }();
  return bytes;
}

// The same bytes XOR-reduced with the widest loads. With `prefetch`, software
// prefetch runs ahead, which helps when the bytes come from memory; the
// ceiling is the faster of the two.
template <bool prefetch>
__attribute__((target("avx512f"))) uint64_t read_ceiling_avx512(const uint8_t* p, size_t n) {
  __m512i a = _mm512_setzero_si512(), b = a, c = a, d = a;
  size_t i = 0;
  for (; i + 256 <= n; i += 256) {
    if (prefetch) {
      for (size_t ahead = 0; ahead < 256; ahead += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(p + i + 2048 + ahead), _MM_HINT_T0);
      }
    }
    a = _mm512_xor_si512(a, _mm512_loadu_si512(p + i));
    b = _mm512_xor_si512(b, _mm512_loadu_si512(p + i + 64));
    c = _mm512_xor_si512(c, _mm512_loadu_si512(p + i + 128));
    d = _mm512_xor_si512(d, _mm512_loadu_si512(p + i + 192));
  }
  a = _mm512_xor_si512(_mm512_xor_si512(a, b), _mm512_xor_si512(c, d));
  alignas(64) uint64_t lanes[8];
  _mm512_store_si512(lanes, a);
  uint64_t r = 0;
  for (uint64_t lane : lanes) r ^= lane;
  for (; i < n; ++i) r ^= p[i];
  return r;
}

uint64_t read_ceiling_sse2(const uint8_t* p, size_t n) {
  __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    a = _mm_xor_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    b = _mm_xor_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)));
    c = _mm_xor_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)));
    d = _mm_xor_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48)));
  }
  a = _mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
  uint64_t r =
      static_cast<uint64_t>(_mm_cvtsi128_si64(a)) ^ static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a)));
  for (; i < n; ++i) r ^= p[i];
  return r;
}

template <typename F>
void run(benchmark::State& state, size_t length, size_t offset, F f) {
  const uint8_t* data = test_bytes() + offset;
  for (auto _ : state) {
    auto r = f(data, length);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

struct Size {
  size_t length;
  size_t offset;
};

// 4 KiB also starts one byte past an aligned address, to show what a
// misaligned start costs.
const Size kSizes[] = {{16, 0},   {64, 0},    {256, 0},      {1024, 0},      {4096, 0},
                       {4096, 1}, {65536, 0}, {1u << 20, 0}, {16u << 20, 0}, {kLargest, 0}};

// The machine may be busy with other work: each figure is the fastest of a
// few repetitions, the one least disturbed.
template <typename F>
void add(const std::string& name, F body) {
  benchmark::RegisterBenchmark(name.c_str(), body)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

std::string label(const char* kind, const char* who, Size size) {
  return std::string(kind) + "/" + who + "/" + std::to_string(size.length) + "+" + std::to_string(size.offset);
}

void register_all() {
  const uint32_t features = hwcrc::cpu_features();
  const hwcrc::CrcKernelList kernels = hwcrc::crc_kernels();
  const bool avx512 = (features & hwcrc::kX86Avx512) != 0;
  for (Size size : kSizes) {
    for (size_t i = 0; i < kernels.count; ++i) {
      const hwcrc::CrcKernelInfo& k = kernels.entries[i];
      if ((k.required_features & ~features) != 0) continue;
      const char* kind = k.kind == hwcrc::ChecksumKind::kCrc32 ? "crc32" : "crc32c";
      const hwcrc::CrcKernel update = k.update;
      add(label(kind, k.name, size), [=](benchmark::State& s) {
        run(s, size.length, size.offset, [=](const uint8_t* p, size_t n) { return ~update(~0u, p, n); });
      });
    }
    add(label("crc32", "isa-l", size), [=](benchmark::State& s) {
      run(s, size.length, size.offset, [](const uint8_t* p, size_t n) { return crc32_gzip_refl(0, p, n); });
    });
    add(label("crc32c", "isa-l", size), [=](benchmark::State& s) {
      run(s, size.length, size.offset,
          [](const uint8_t* p, size_t n) { return ~crc32_iscsi(const_cast<uint8_t*>(p), static_cast<int>(n), ~0u); });
    });
    add(label("crc32", "zlib", size), [=](benchmark::State& s) {
      run(s, size.length, size.offset, [](const uint8_t* p, size_t n) { return crc32_z(0, p, n); });
    });
    if (avx512) {
      add(label("read", "ceiling-prefetch", size), [=](benchmark::State& s) {
        run(s, size.length, size.offset, [](const uint8_t* p, size_t n) { return read_ceiling_avx512<true>(p, n); });
      });
    }
    add(label("read", "ceiling", size), [=](benchmark::State& s) {
      run(s, size.length, size.offset, [=](const uint8_t* p, size_t n) {
        return avx512 ? read_ceiling_avx512<false>(p, n) : read_ceiling_sse2(p, n);
      });
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  test_bytes();
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
