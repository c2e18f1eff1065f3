// Every kernel on inputs past 4 GiB, where 32-bit length arithmetic would
// wrap, and on lengths just around the block sizes the kernels switch at.
//
// The long input is a sparse mapping: random pages at both ends and zero
// pages between that are never written, so they take no memory. Zero bytes
// only multiply the register by x^8 each, so the expected value comes from
// the bitwise reference on the ends and a power of x, both computed here.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <random>
#include <vector>

#include "checksum/cpu_features.h"
#include "checksum/crc.h"
#if defined(__x86_64__)
#include "checksum/crc_x86.h"
#endif
#include "oracles.h"

namespace {

using hwcrc::ChecksumKind;

using hwcrc_test::bitwise_register;
uint32_t polynomial(ChecksumKind kind) { return hwcrc_test::reference_polynomial(kind); }

// a * b mod P on reflected values (bit 31 - i is the term x^i).
uint32_t mul_mod(uint32_t a, uint32_t b, uint32_t poly) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i) {
    if (b & (0x80000000u >> i)) r ^= a;
    a = (a & 1u) ? (a >> 1) ^ poly : a >> 1;
  }
  return r;
}

// The register after `zeros` zero bytes: reg * x^(8 * zeros) mod P.
uint32_t after_zeros(ChecksumKind kind, uint32_t reg, uint64_t zeros) {
  const uint32_t poly = polynomial(kind);
  uint32_t power = 0x80000000u;                                  // x^0
  uint32_t base = mul_mod(0x80000000u >> 8, 0x80000000u, poly);  // x^8
  for (uint64_t n = zeros; n != 0; n >>= 1) {
    if (n & 1u) power = mul_mod(power, base, poly);
    base = mul_mod(base, base, poly);
  }
  return mul_mod(reg, power, poly);
}

std::vector<const hwcrc::CrcKernelInfo*> usable_kernels() {
  std::vector<const hwcrc::CrcKernelInfo*> kernels;
  const hwcrc::CrcKernelList list = hwcrc::crc_kernels();
  const uint32_t have = hwcrc::probe_cpu_features();
  for (size_t i = 0; i < list.count; ++i) {
    if (hwcrc::crc_kernel_runs_on(list.entries[i], have)) kernels.push_back(&list.entries[i]);
  }
  return kernels;
}

// Under an emulator or the sanitizers 4 GiB a kernel takes many seconds, so
// the build sets HWCRC_LONG_INPUT_KERNELS=selected there: only the kernels
// dispatch picks run the long input.
std::vector<const hwcrc::CrcKernelInfo*> long_input_kernels() {
  const char* which = getenv("HWCRC_LONG_INPUT_KERNELS");
  if (which == nullptr || strcmp(which, "selected") != 0) return usable_kernels();
  const uint32_t have = hwcrc::probe_cpu_features();
  return {&hwcrc::select_crc_kernel(ChecksumKind::kCrc32, have),
          &hwcrc::select_crc_kernel(ChecksumKind::kCrc32c, have)};
}

TEST(ZeroRun, PowerOfXMatchesTheBitwiseReference) {
  const std::vector<uint8_t> zeros(5000, 0);
  for (ChecksumKind kind : {ChecksumKind::kCrc32, ChecksumKind::kCrc32c}) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{64}, size_t{4999}}) {
      EXPECT_EQ(after_zeros(kind, 0x9ABCDEF0u, n), bitwise_register(kind, 0x9ABCDEF0u, zeros.data(), n)) << n;
    }
  }
}

class SparseInput {
 public:
  explicit SparseInput(size_t size) : size_(size) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~SparseInput() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  uint8_t* data() const { return base_; }

 private:
  size_t size_;
  uint8_t* base_;
};

TEST(LongInput, PastFourGibibytes) {
  if (sizeof(size_t) < 8) GTEST_SKIP() << "32-bit address space";
  constexpr size_t kEnd = 5000;  // random bytes at each end
  // Written so that it compiles where size_t has 32 bits; the test is skipped
  // there. And a window of random bytes across the 4 GiB mark, long enough
  // for the one-pass CRC-32C layouts, so their regions and multipliers are
  // placed from offsets past 32 bits.
  constexpr size_t kWindow = (size_t{3} << 20) + 5;
  constexpr size_t kLength = static_cast<size_t>((uint64_t{1} << 32) + kWindow + 2 * kEnd + 3);
  SparseInput input(kLength + 64);
  ASSERT_NE(input.data(), nullptr) << "cannot map " << kLength << " bytes";
  std::mt19937 rng(7);
  // Starts one byte in, so no kernel sees an aligned start either.
  uint8_t* start = input.data() + 1;
  for (size_t i = 0; i < kEnd; ++i) start[i] = static_cast<uint8_t>(rng());
  for (size_t i = kLength - kEnd; i < kLength; ++i) start[i] = static_cast<uint8_t>(rng());

  uint8_t* window = start + static_cast<size_t>((uint64_t{1} << 32) - kWindow / 2);
  for (size_t i = 0; i < kWindow; ++i) window[i] = static_cast<uint8_t>(rng());

  for (const hwcrc::CrcKernelInfo* kernel : long_input_kernels()) {
    uint32_t expected = bitwise_register(kernel->kind, 0xFFFFFFFFu, start, kEnd);
    expected = after_zeros(kernel->kind, expected, static_cast<size_t>(window - start) - kEnd);
    expected = bitwise_register(kernel->kind, expected, window, kWindow);
    expected = after_zeros(kernel->kind, expected, static_cast<size_t>(start + kLength - kEnd - (window + kWindow)));
    expected = bitwise_register(kernel->kind, expected, start + kLength - kEnd, kEnd);
    EXPECT_EQ(kernel->update(0xFFFFFFFFu, start, kLength), expected) << kernel->name;
    EXPECT_EQ(kernel->update(0x2468ACE0u, window, kWindow),
              bitwise_register(kernel->kind, 0x2468ACE0u, window, kWindow))
        << kernel->name << ", the window alone";
  }
}

TEST(BlockBoundaries, LengthsAroundEachSwitch) {
  // Multiples of the kernels' block sizes (16, 64, 256 and 384 bytes, three
  // blocks of 128 or 2048, stretches of 5632 from two on), each with a few bytes either
  // side, at every start offset modulo 8.
  std::vector<size_t> lengths;
  for (size_t base :
       {256u, 384u, 768u, 1024u, 6144u, 6144u + 384u, 12288u, 12288u + 384u + 256u, 11264u, 16896u, 22528u, 33792u}) {
    for (size_t delta = 0; delta <= 20; ++delta) {
      lengths.push_back(base + delta);
      lengths.push_back(base - delta);
    }
  }
  const size_t longest = 33792 + 20;
  std::mt19937 rng(11);
  std::vector<uint8_t> bytes(longest + 8);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  for (ChecksumKind kind : {ChecksumKind::kCrc32, ChecksumKind::kCrc32c}) {
    for (size_t offset = 0; offset < 8; ++offset) {
      // The reference after every prefix, in one pass.
      const uint8_t* p = bytes.data() + offset;
      std::vector<uint32_t> prefix(longest + 1);
      prefix[0] = 0x01234567u;
      for (size_t n = 0; n < longest; ++n) prefix[n + 1] = bitwise_register(kind, prefix[n], p + n, 1);
      for (const hwcrc::CrcKernelInfo* kernel : usable_kernels()) {
        if (kernel->kind != kind) continue;
        for (size_t length : lengths) {
          ASSERT_EQ(kernel->update(0x01234567u, p, length), prefix[length])
              << kernel->name << ", length " << length << ", offset " << offset;
        }
      }
    }
  }
}

TEST(BlockBoundaries, AroundTheLongLimits) {
  // Where 512-bit CRC-32C leaves its one-pass layout for the stretches (each
  // family's limit), and where it stops fusing `crc32` streams at all.
  std::vector<size_t> limits = {size_t{16} << 20};
#if defined(__x86_64__)
  // And where Zen 5's kernels start folding two halves side by side.
  limits.push_back(hwcrc::kCrc32Zen5HalvesAbove);
  for (const hwcrc::Crc32cFamilyLayout& row : hwcrc::kCrc32cFamilyLayouts) {
    limits.push_back(row.layout.one_pass_to);
    if (row.layout.halves_above != SIZE_MAX) limits.push_back(row.layout.halves_above);
  }
#endif
  std::vector<size_t> lengths;
  for (size_t limit : limits) {
    for (size_t length : {limit - 1, limit, limit + 1}) lengths.push_back(length);
  }
  std::sort(lengths.begin(), lengths.end());
  const size_t longest = lengths.back();
  std::mt19937 rng(13);
  std::vector<uint8_t> bytes(longest + 8);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  for (ChecksumKind kind : {ChecksumKind::kCrc32, ChecksumKind::kCrc32c}) {
    // The reference at each length, in one pass.
    std::vector<uint32_t> expected;
    uint32_t reg = 0x5EED5EEDu;
    size_t done = 0;
    for (size_t length : lengths) {
      reg = bitwise_register(kind, reg, bytes.data() + done, length - done);
      done = length;
      expected.push_back(reg);
    }
    for (const hwcrc::CrcKernelInfo* kernel : usable_kernels()) {
      if (kernel->kind != kind) continue;
      for (size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_EQ(kernel->update(0x5EED5EEDu, bytes.data(), lengths[i]), expected[i])
            << kernel->name << ", length " << lengths[i];
      }
    }
  }
}

#if defined(__x86_64__)
TEST(BlockBoundaries, PrefetchedPiecesAndHalvesFromOddStarts) {
  // The long paths from a start off every block boundary: where CRC-32C's
  // prefetched pieces start and end, where the last piece grows from one and
  // a half pieces to two, and both kinds' halves with bytes left over at the
  // first half's end; each length a byte either side too.
  std::vector<size_t> limits = {hwcrc::kCrc32Zen5HalvesAbove + 301};
  for (const hwcrc::Crc32cFamilyLayout& row : hwcrc::kCrc32cFamilyLayouts) {
    const hwcrc::Crc32cLayout& l = row.layout;
    if (l.halves_above != SIZE_MAX) limits.push_back(l.halves_above + 301);
    if (l.prefetch_rounds != 0) {
      limits.insert(limits.end(), {l.pieces_from, l.pieces_from + l.piece + l.piece / 2, l.pieces_to});
    }
  }
  std::vector<size_t> lengths;
  for (size_t limit : limits) {
    for (size_t length : {limit - 1, limit, limit + 1}) lengths.push_back(length);
  }
  std::sort(lengths.begin(), lengths.end());
  constexpr size_t kOffset = 5;
  const size_t longest = lengths.back();
  std::mt19937 rng(17);
  std::vector<uint8_t> bytes(kOffset + longest);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  const uint8_t* start = bytes.data() + kOffset;
  for (ChecksumKind kind : {ChecksumKind::kCrc32, ChecksumKind::kCrc32c}) {
    std::vector<uint32_t> expected;
    uint32_t reg = 0x0DDBA11u;
    size_t done = 0;
    for (size_t length : lengths) {
      reg = bitwise_register(kind, reg, start + done, length - done);
      done = length;
      expected.push_back(reg);
    }
    for (const hwcrc::CrcKernelInfo* kernel : usable_kernels()) {
      if (kernel->kind != kind) continue;
      for (size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_EQ(kernel->update(0x0DDBA11u, start, lengths[i]), expected[i])
            << kernel->name << ", length " << lengths[i];
      }
    }
  }
}
#endif

}  // namespace
