// Kernel throughput, side by side with ISA-L, zlib and a memory-read ceiling
// (the same bytes XOR-reduced with the widest loads the processor has). Every
// kernel this processor can run is measured, not only the one dispatch picks,
// and first crc_update itself, the entry the module's callbacks call. With
// --hwcrc-info it prints, as one JSON object, the CPU family, the kernels
// dispatch picks, the CRC-32C layouts by family and the core clock measured
// by a chain of dependent additions, and measures nothing else.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <isa-l/crc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "checksum/cpu_features.h"
#include "checksum/crc.h"
#include "checksum/crc_dispatch.h"
#include "checksum/crc_x86.h"

namespace {

// From memory: far past the last-level cache.
constexpr size_t kFromMemory = size_t{512} << 20;
constexpr size_t kLargest = kFromMemory;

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

// The same bytes XOR-reduced with the widest loads, eight independent
// chains of 64 bytes. With `ahead` non-zero, software prefetch runs that many
// bytes in front, which can help when the bytes come from memory; the
// ceiling is the fastest of the variants.
template <size_t ahead, int hint = _MM_HINT_T0>
__attribute__((target("avx512f"))) uint64_t read_ceiling_avx512(const uint8_t* p, size_t n) {
  __m512i a[8];
  for (__m512i& v : a) v = _mm512_setzero_si512();
  size_t i = 0;
  for (; i + 512 <= n; i += 512) {
    if (ahead != 0) {
      for (size_t line = 0; line < 512; line += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(p + i + ahead + line), static_cast<_mm_hint>(hint));
      }
    }
    for (int j = 0; j < 8; ++j) a[j] = _mm512_xor_si512(a[j], _mm512_loadu_si512(p + i + 64 * j));
  }
  for (; i + 64 <= n; i += 64) a[0] = _mm512_xor_si512(a[0], _mm512_loadu_si512(p + i));
  for (int j = 1; j < 8; ++j) a[0] = _mm512_xor_si512(a[0], a[j]);
  alignas(64) uint64_t lanes[8];
  _mm512_store_si512(lanes, a[0]);
  uint64_t r = 0;
  for (uint64_t lane : lanes) r ^= lane;
  for (; i < n; ++i) r ^= p[i];
  return r;
}

// The same bytes as four quarters read side by side, one 64-byte line from
// each a step. From memory this keeps four hardware prefetch streams busy,
// which reads faster than one stream however wide its loads.
__attribute__((target("avx512f"))) uint64_t read_ceiling_avx512_quarters(const uint8_t* p, size_t n) {
  __m512i a[4];
  for (__m512i& v : a) v = _mm512_setzero_si512();
  const size_t quarter = n / 256 * 64;
  for (size_t i = 0; i < quarter; i += 64) {
    for (int j = 0; j < 4; ++j) a[j] = _mm512_xor_si512(a[j], _mm512_loadu_si512(p + j * quarter + i));
  }
  a[0] = _mm512_xor_si512(_mm512_xor_si512(a[0], a[1]), _mm512_xor_si512(a[2], a[3]));
  alignas(64) uint64_t lanes[8];
  _mm512_store_si512(lanes, a[0]);
  uint64_t r = 0;
  for (uint64_t lane : lanes) r ^= lane;
  for (size_t i = 4 * quarter; i < n; ++i) r ^= p[i];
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

struct Size {
  size_t length;
  size_t offset;
};

// Independent calls each start from zero, so the processor may overlap one
// call with the next: that measures throughput. Chained calls start from the
// previous result, so each waits for the one before: that measures latency.
enum class Mode { kIndependent, kChained };

template <typename F>
void run(benchmark::State& state, Size size, Mode mode, F f) {
  const uint8_t* data = test_bytes() + size.offset;
  uint32_t chained = 0;
  for (auto _ : state) {
    if (mode == Mode::kChained) {
      chained = f(chained, data, size.length);
      benchmark::DoNotOptimize(chained);
    } else {
      uint32_t r = f(0, data, size.length);
      benchmark::DoNotOptimize(r);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size.length));
}

// 4 KiB also starts one byte past an aligned address, to show what a
// misaligned start costs.
const Size kSizes[] = {{16, 0},    {64, 0},       {256, 0},      {1024, 0},      {4096, 0},      {4096, 1},
                       {65536, 0}, {1u << 20, 0}, {4u << 20, 0}, {16u << 20, 0}, {64u << 20, 0}, {kFromMemory, 0}};

// Up to this size a call is short enough for its latency to matter as much
// as its throughput, so both are measured.
constexpr size_t kChainedUpTo = 1024;

// The machine may be busy with other work: each figure is the median of many
// short repetitions, which run in random order among all the others, so a
// change in the machine's speed during a run falls on every row alike.
constexpr int kRepetitions = 15;

template <typename F>
void add(const std::string& name, F body) {
  benchmark::RegisterBenchmark(name.c_str(), body)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

std::string label(const char* kind, const char* who, Size size, Mode mode) {
  return std::string(kind) + "/" + who + "/" + std::to_string(size.length) + "+" + std::to_string(size.offset) +
         (mode == Mode::kChained ? "/chained" : "/independent");
}

// Registers one checksum (finished value in and out) in each mode it is
// measured in at this size.
template <typename F>
void add_checksum(const char* kind, const char* who, Size size, F f) {
  for (Mode mode : {Mode::kIndependent, Mode::kChained}) {
    if (mode == Mode::kChained && size.length > kChainedUpTo) continue;
    add(label(kind, who, size, mode), [=](benchmark::State& s) { run(s, size, mode, f); });
  }
}

void register_all() {
  const uint32_t features = hwcrc::cpu_features();
  const hwcrc::CrcKernelList kernels = hwcrc::crc_kernels();
  const bool avx512 = (features & hwcrc::kX86Avx512) != 0;
  for (Size size : kSizes) {
    // From memory a call takes milliseconds: only the module's entry, the
    // Zen 5 baseline, ISA-L and the reads run there.
    const bool all = size.length != kFromMemory;
    // The module's entry first: dispatch's pick, as the callbacks reach it.
    add_checksum("crc32", "crc_update", size, [](uint32_t previous, const uint8_t* p, size_t n) {
      return hwcrc::crc_update(hwcrc::ChecksumKind::kCrc32, previous, p, n);
    });
    add_checksum("crc32c", "crc_update", size, [](uint32_t previous, const uint8_t* p, size_t n) {
      return hwcrc::crc_update(hwcrc::ChecksumKind::kCrc32c, previous, p, n);
    });
    for (size_t i = 0; i < kernels.count && all; ++i) {
      const hwcrc::CrcKernelInfo& k = kernels.entries[i];
      if (!hwcrc::crc_kernel_runs_on(k, features)) continue;
      const char* kind = k.kind == hwcrc::ChecksumKind::kCrc32 ? "crc32" : "crc32c";
      const hwcrc::CrcKernel update = k.update;
      add_checksum(kind, k.name, size,
                   [=](uint32_t previous, const uint8_t* p, size_t n) { return ~update(~previous, p, n); });
    }
    if (avx512 && all) {
      // The 512-bit CRC-32C kernel as it was before the one-pass layouts.
      add_checksum("crc32c", "x86-avx512-stretches", size, [](uint32_t previous, const uint8_t* p, size_t n) {
        return ~hwcrc::crc32c_x86_avx512_stretches_update(~previous, p, n);
      });
    }
    if (avx512) {
      // Zen 5's as it was before its software prefetch and halves.
      // Called through a pointer, as the kernel table's rows are.
      static hwcrc::CrcKernel volatile hw_prefetch = hwcrc::crc32c_x86_avx512_zen5_hw_prefetch_update;
      add_checksum("crc32c", "x86-avx512-zen5-hw-prefetch", size,
                   [](uint32_t previous, const uint8_t* p, size_t n) { return ~hw_prefetch(~previous, p, n); });
    }
    add_checksum("crc32", "isa-l", size,
                 [](uint32_t previous, const uint8_t* p, size_t n) { return crc32_gzip_refl(previous, p, n); });
    add_checksum("crc32c", "isa-l", size, [](uint32_t previous, const uint8_t* p, size_t n) {
      return ~crc32_iscsi(const_cast<uint8_t*>(p), static_cast<int>(n), ~previous);
    });
    if (all) {
      add_checksum("crc32", "zlib", size, [](uint32_t previous, const uint8_t* p, size_t n) {
        return static_cast<uint32_t>(crc32_z(previous, p, n));
      });
    }
    if (avx512) {
      // Four quarters side by side, and one stream with software prefetch
      // into L2 far ahead, both of which keep more lines in flight when the
      // bytes come from memory.
      add(label("read", "ceiling-quarters", size, Mode::kIndependent), [=](benchmark::State& s) {
        run(s, size, Mode::kIndependent,
            [](uint32_t, const uint8_t* p, size_t n) { return read_ceiling_avx512_quarters(p, n); });
      });
      add(label("read", "ceiling-prefetch-l2", size, Mode::kIndependent), [=](benchmark::State& s) {
        run(s, size, Mode::kIndependent,
            [](uint32_t, const uint8_t* p, size_t n) { return read_ceiling_avx512<16384, _MM_HINT_T1>(p, n); });
      });
    }
    add(label("read", "ceiling", size, Mode::kIndependent), [=](benchmark::State& s) {
      run(s, size, Mode::kIndependent, [=](uint32_t, const uint8_t* p, size_t n) {
        return avx512 ? read_ceiling_avx512<0>(p, n) : read_ceiling_sse2(p, n);
      });
    });
  }
}

// Cycles a second from a chain of dependent additions (one a cycle on every
// x86-64 core), the median of several timings: the clock the cores run at
// under this load, which the time-stamp counter's nominal rate is not.
double core_mhz() {
  std::vector<double> mhz;
  for (int run = 0; run < 7; ++run) {
    constexpr uint64_t kLoops = 200000;
    uint64_t x = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < kLoops; ++i) {
      // 100 additions, each waiting for the one before.
      asm volatile(
          ".rept 100\n\t"
          "add $1, %0\n\t"
          ".endr"
          : "+r"(x));
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    mhz.push_back(static_cast<double>(kLoops * 100) / ns * 1000);
  }
  std::sort(mhz.begin(), mhz.end());
  return mhz[mhz.size() / 2];
}

void print_info() {
  const uint32_t features = hwcrc::cpu_features();
  printf(
      "{\"cpu_family\": %u, \"core_mhz\": %.0f, \"dispatch\": {\"crc32\": \"%s\", \"crc32c\": \"%s\"}, \"layouts\": [",
      hwcrc::probe_cpu_family(), core_mhz(), hwcrc::select_crc_kernel(hwcrc::ChecksumKind::kCrc32, features).name,
      hwcrc::select_crc_kernel(hwcrc::ChecksumKind::kCrc32c, features).name);
  bool first = true;
  for (const hwcrc::Crc32cFamilyLayout& row : hwcrc::kCrc32cFamilyLayouts) {
    const hwcrc::Crc32cLayout& l = row.layout;
    printf(
        "%s{\"cpu_family\": %u, \"kernel\": \"%s\", \"accumulators\": %zu, \"folds\": %zu, \"streams\": %zu, "
        "\"stream_bytes\": %zu, \"one_pass_from\": %zu, \"one_pass_to\": %zu, \"pieces_from\": %zu, "
        "\"pieces_to\": %zu, \"piece\": %zu, \"prefetch_rounds\": %zu, \"halves_above\": %zu}",
        first ? "" : ", ", row.cpu_family, row.kernel, l.accumulators, l.folds, l.streams, l.stream_bytes,
        l.one_pass_from, l.one_pass_to, l.prefetch_rounds != 0 ? l.pieces_from : 0, l.pieces_to, l.piece,
        l.prefetch_rounds, l.halves_above == SIZE_MAX ? 0 : l.halves_above);
    first = false;
  }
  printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--hwcrc-info") == 0) {
    print_info();
    return 0;
  }
  test_bytes();
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
