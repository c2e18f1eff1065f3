// Every compiled kernel, each called directly through its function pointer,
// against a bit-at-a-time reference written here from the definition of a
// reflected CRC. A kernel whose instructions this processor lacks is skipped
// by name, so the log shows which paths ran.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "checksum/cpu_features.h"
#include "checksum/crc.h"
#include "checksum/crc_dispatch.h"
#if defined(__x86_64__)
#include "checksum/crc_x86.h"
#elif defined(__aarch64__) || defined(__arm__)
#include "checksum/crc_arm_layout.h"
#endif
#include "oracles.h"

namespace {

using hwcrc::ChecksumKind;
using hwcrc::CrcKernelInfo;

using hwcrc_test::bitwise_register;

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

const char* kind_name(ChecksumKind kind) { return kind == ChecksumKind::kCrc32 ? "crc32" : "crc32c"; }

class KernelTest : public testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    const hwcrc::CrcKernelList list = hwcrc::crc_kernels();
    ASSERT_LT(GetParam(), list.count);
    kernel_ = &list.entries[GetParam()];
    const uint32_t have = hwcrc::probe_cpu_features();
    if (!hwcrc::crc_kernel_runs_on(*kernel_, have)) {
      GTEST_SKIP() << "kernel " << kernel_->name << " (" << kind_name(kernel_->kind)
                   << ") needs CPU features this machine lacks";
    }
  }

  uint32_t run(uint32_t reg, const uint8_t* data, size_t length) const { return kernel_->update(reg, data, length); }
  // The same through the kernel's entry, on finished values.
  uint32_t run_entry(uint32_t reg, const uint8_t* data, size_t length) const {
    return ~kernel_->entry(~reg, data, length);
  }
  uint32_t reference(uint32_t reg, const uint8_t* data, size_t length) const {
    return bitwise_register(kernel_->kind, reg, data, length);
  }
  // The finished checksum of `bytes` from scratch, as the kernel gives it.
  uint32_t checksum(const std::vector<uint8_t>& bytes) const { return ~run(~0u, bytes.data(), bytes.size()); }
  bool is_crc32() const { return kernel_->kind == ChecksumKind::kCrc32; }

  const CrcKernelInfo* kernel_ = nullptr;
};

// Every length up to a few blocks of every kernel, at every start offset in a
// cache line and beyond; each offset gets its own random start register. The
// reference is computed once per offset as a running prefix, so all lengths
// from that offset are checked against it at the cost of one pass.
TEST_P(KernelTest, MatchesReferenceAtEveryLengthAndOffset) {
  constexpr size_t kMaxLength = 4200;
  constexpr size_t kOffsets = 64;
  const std::vector<uint8_t> buffer = random_bytes(kMaxLength + kOffsets + 64, 1);
  std::mt19937 rng(2);
  std::vector<uint32_t> prefix(kMaxLength + 1);
  for (size_t offset = 0; offset < kOffsets; ++offset) {
    const uint8_t* start = buffer.data() + offset;
    const uint32_t initial = static_cast<uint32_t>(rng());
    prefix[0] = initial;
    for (size_t n = 0; n < kMaxLength; ++n) prefix[n + 1] = reference(prefix[n], start + n, 1);
    // All short lengths at every offset; longer ones in a stride that still
    // gives each length four different offsets.
    for (size_t length = 0; length <= kMaxLength; ++length) {
      if (length > 300 && length % 16 != offset % 16) continue;
      ASSERT_EQ(run(initial, start, length), prefix[length])
          << "length " << length << ", offset " << offset << ", initial register " << initial;
      ASSERT_EQ(run_entry(initial, start, length), prefix[length])
          << "entry, length " << length << ", offset " << offset << ", initial register " << initial;
    }
  }
}

// Continuing from the register after the first part gives the register of the
// whole, at every split point of a buffer that spans many blocks.
TEST_P(KernelTest, SplitContinuesLikeOneShot) {
  const std::vector<uint8_t> data = random_bytes(2049, 3);
  const uint32_t initial = 0x9E3779B9u;
  const uint32_t whole = reference(initial, data.data(), data.size());
  ASSERT_EQ(run(initial, data.data(), data.size()), whole);
  for (size_t split = 0; split <= data.size(); ++split) {
    const uint32_t first = run(initial, data.data(), split);
    ASSERT_EQ(run(first, data.data() + split, data.size() - split), whole) << "split at " << split;
  }
}

TEST_P(KernelTest, StandardVectors) {
  const std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const std::vector<uint8_t> zeros(32, 0x00);
  const std::vector<uint8_t> ones(32, 0xFF);
  std::vector<uint8_t> ascending(32), descending(32);
  for (uint8_t i = 0; i < 32; ++i) {
    ascending[i] = i;
    descending[i] = static_cast<uint8_t>(31 - i);
  }
  if (is_crc32()) {
    EXPECT_EQ(checksum(digits), 0xCBF43926u);
    EXPECT_EQ(checksum(zeros), 0x190A55ADu);
  } else {
    EXPECT_EQ(checksum(digits), 0xE3069283u);
    // RFC 3720, B.4.
    EXPECT_EQ(checksum(zeros), 0x8A9136AAu);
    EXPECT_EQ(checksum(ones), 0x62A8AB43u);
    EXPECT_EQ(checksum(ascending), 0x46DD794Eu);
    EXPECT_EQ(checksum(descending), 0x113FDB5Cu);
  }
}

// Megabytes at odd addresses, in one call and in uneven pieces.
TEST_P(KernelTest, LargeInputsAtOddOffsets) {
  const std::vector<uint8_t> buffer = random_bytes((3u << 20) + 64, 4);
  for (size_t offset : {1u, 7u, 33u}) {
    const uint8_t* start = buffer.data() + offset;
    const size_t length = (3u << 20) + 13 - offset;
    const uint32_t expected = reference(0xFFFFFFFFu, start, length);
    EXPECT_EQ(run(0xFFFFFFFFu, start, length), expected) << "offset " << offset;
    uint32_t reg = 0xFFFFFFFFu;
    size_t done = 0;
    for (size_t piece = 1; done < length; piece = piece * 3 + 1) {
      const size_t n = piece < length - done ? piece : length - done;
      reg = run(reg, start + done, n);
      done += n;
    }
    EXPECT_EQ(reg, expected) << "in pieces, offset " << offset;
  }
}

// Lengths at and around the places where the kernels change strategy: the
// short CRC-32C chain's end, whole numbers of the fused CRC-32C kernel's
// stretches (the fused loop starts at two) and the start of each family's
// one-pass layout, at several start offsets; on Arm the three short blocks of
// the stream kernel and whole numbers of the fused kernel's stretches. Every
// kernel runs them, so a layout change anywhere is
// caught.
TEST_P(KernelTest, MatchesReferenceAroundLayoutBoundaries) {
#if defined(__x86_64__)
  const size_t serial = hwcrc::kCrc32cAvx512SerialBelow;
  const size_t stretch = hwcrc::kCrc32cAvx512Stretch;
#elif defined(__aarch64__) || defined(__arm__)
  const size_t serial = 3 * hwcrc::kArmThreeWayShortBlock;
  const size_t stretch = hwcrc::kArmFusedStretch;
#else
  const size_t serial = 128;
  const size_t stretch = 7680;  // the x86-64 stretch; here simply long lengths
#endif
  std::vector<size_t> lengths = {0, 1, 15, 16, 255, 256, serial - 1, serial, serial + 1};
#if defined(__x86_64__)
  for (const hwcrc::Crc32cFamilyLayout& row : hwcrc::kCrc32cFamilyLayouts) {
    for (size_t delta : {0, 1, 8, 64}) {
      lengths.push_back(row.layout.one_pass_from - delta);
      lengths.push_back(row.layout.one_pass_from + delta);
    }
  }
#endif
  for (size_t stretches = 1; stretches <= 4; ++stretches) {
    for (size_t delta : {0, 1, 8, 16, 255, 256}) {
      lengths.push_back(stretches * stretch - delta);
      lengths.push_back(stretches * stretch + delta);
    }
  }
  const size_t longest = 4 * stretch + 256;
  const std::vector<uint8_t> buffer = random_bytes(longest + 64, 6);
  std::vector<uint32_t> prefix(longest + 1);
  for (size_t offset : {0u, 1u, 7u, 40u, 63u}) {
    const uint8_t* start = buffer.data() + offset;
    prefix[0] = 0x2545F491u + static_cast<uint32_t>(offset);
    for (size_t n = 0; n < longest; ++n) prefix[n + 1] = reference(prefix[n], start + n, 1);
    for (size_t length : lengths) {
      ASSERT_EQ(run(prefix[0], start, length), prefix[length]) << "length " << length << ", offset " << offset;
    }
  }
}

#if defined(__x86_64__)
// The one-pass layouts: the rounds' count takes every bit pattern up to a few
// thousand, so the run-time multipliers x^(8n) are built from every subset of
// their squares, and the folded part's remainder takes every size modulo a
// round. One reference pass serves all lengths.
TEST_P(KernelTest, OnePassAtEveryRoundCount) {
  if (kernel_->kind != ChecksumKind::kCrc32c) GTEST_SKIP() << "CRC-32C layouts";
  constexpr size_t kLongest = size_t{1} << 20;
  const std::vector<uint8_t> data = random_bytes(kLongest + 8, 8);
  std::vector<uint32_t> prefix(kLongest + 1);
  const uint8_t* start = data.data() + 3;
  prefix[0] = 0x6B8B4567u;
  for (size_t n = 0; n < kLongest; ++n) prefix[n + 1] = reference(prefix[n], start + n, 1);
  std::mt19937 rng(9);
  for (const hwcrc::Crc32cFamilyLayout& row : hwcrc::kCrc32cFamilyLayouts) {
    const hwcrc::Crc32cLayout& l = row.layout;
    const size_t round = 64 * l.accumulators * l.folds + l.streams * l.stream_bytes;
    for (size_t rounds = 1; 64 * l.accumulators + (rounds + 1) * round <= kLongest; rounds += 1 + rounds / 8) {
      const size_t length = 64 * l.accumulators + rounds * round + rng() % round;
      if (length < l.one_pass_from) continue;
      ASSERT_EQ(run(prefix[0], start, length), prefix[length]) << row.kernel << " layout, length " << length;
    }
  }
}

// The benchmark's baseline, the 512-bit CRC-32C kernel without its one-pass
// layouts, runs the stretches over lengths the dispatched kernels take in one
// pass: it must agree too, or the benchmark compares against a wrong answer.
TEST(StretchesBaseline, MatchesReference) {
  const uint32_t needs = hwcrc::kX86Sse42 | hwcrc::kX86Pclmul | hwcrc::kX86Avx512 | hwcrc::kX86Vpclmul;
  if ((hwcrc::probe_cpu_features() & needs) != needs) GTEST_SKIP() << "needs the 512-bit instructions";
  const size_t stretch = hwcrc::kCrc32cAvx512Stretch;
  const std::vector<uint8_t> data = random_bytes(5 * stretch + 8, 10);
  for (size_t length : {2 * stretch - 1, 2 * stretch, 2 * stretch + 1, 3 * stretch + 100, 5 * stretch + 7}) {
    EXPECT_EQ(hwcrc::crc32c_x86_avx512_stretches_update(0x1234567u, data.data() + 1, length),
              bitwise_register(ChecksumKind::kCrc32c, 0x1234567u, data.data() + 1, length))
        << "length " << length;
  }
}
#endif

// The input is put flush against an inaccessible page, after it and before
// it: a kernel that reads one byte too many, or one byte too early, faults.
class GuardedRegion {
 public:
  GuardedRegion() : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))), size_(3 * page_) {
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(p);
    const std::vector<uint8_t> fill = random_bytes(page_, 5);
    memcpy(base_ + page_, fill.data(), page_);
    if (mprotect(base_, page_, PROT_NONE) != 0 || mprotect(base_ + 2 * page_, page_, PROT_NONE) != 0) {
      munmap(base_, size_);
      base_ = nullptr;
    }
  }
  ~GuardedRegion() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  bool ok() const { return base_ != nullptr; }
  size_t page() const { return page_; }
  const uint8_t* first() const { return base_ + page_; }    // right after a guard page
  const uint8_t* end() const { return base_ + 2 * page_; }  // right before a guard page

 private:
  size_t page_;
  size_t size_;
  uint8_t* base_ = nullptr;
};

TEST_P(KernelTest, ReadsNothingOutsideTheInput) {
  GuardedRegion region;
  ASSERT_TRUE(region.ok());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 520; ++n) lengths.push_back(n);
  for (size_t n : {1000u, 1023u, 1024u, 1025u, 2047u, 4095u, 4096u}) {
    if (n <= region.page()) lengths.push_back(n);
  }
  for (size_t length : lengths) {
    const uint8_t* at_end = region.end() - length;
    ASSERT_EQ(run(0x12345678u, at_end, length), reference(0x12345678u, at_end, length)) << "at the end, " << length;
    ASSERT_EQ(run(0x12345678u, region.first(), length), reference(0x12345678u, region.first(), length))
        << "at the start, " << length;
  }
}

std::string kernel_test_name(const testing::TestParamInfo<size_t>& info) {
  const CrcKernelInfo& kernel = hwcrc::crc_kernels().entries[info.param];
  std::string name;
  for (const char* c = kernel.name; *c != '\0'; ++c) name += (isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
  return name + "_" + kind_name(kernel.kind);
}

INSTANTIATE_TEST_SUITE_P(AllKernels, KernelTest, testing::Range<size_t>(0, hwcrc::crc_kernels().count),
                         kernel_test_name);

// Through the dispatcher, on finished values.
TEST(CrcUpdate, CheckValuesAndContinuation) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(hwcrc::crc_update(ChecksumKind::kCrc32, 0, digits, 9), 0xCBF43926u);
  EXPECT_EQ(hwcrc::crc_update(ChecksumKind::kCrc32c, 0, digits, 9), 0xE3069283u);
  // A previous value is complemented first: all ones starts the register at 0.
  EXPECT_EQ(hwcrc::crc_update(ChecksumKind::kCrc32, 0xFFFFFFFFu, digits, 9), 0xD202D277u);
  EXPECT_EQ(hwcrc::crc_update(ChecksumKind::kCrc32c, 0xFFFFFFFFu, digits, 9), 0xA71C05DFu);
  for (ChecksumKind kind : {ChecksumKind::kCrc32, ChecksumKind::kCrc32c}) {
    const uint32_t first = hwcrc::crc_update(kind, 0, digits, 4);
    EXPECT_EQ(hwcrc::crc_update(kind, first, digits + 4, 5), hwcrc::crc_update(kind, 0, digits, 9));
    // Nothing to add gives the previous value back, null pointer or not.
    for (uint32_t previous : {0u, 1u, 0xCBF43926u, 0xFFFFFFFFu}) {
      EXPECT_EQ(hwcrc::crc_update(kind, previous, nullptr, 0), previous);
      EXPECT_EQ(hwcrc::crc_update(kind, previous, digits, 0), previous);
    }
  }
}

TEST(SelectCrcKernel, NoFeaturesGivesTheTableKernels) {
  for (ChecksumKind kind : {ChecksumKind::kCrc32, ChecksumKind::kCrc32c}) {
    const CrcKernelInfo& kernel = hwcrc::select_crc_kernel(kind, 0);
    EXPECT_EQ(kernel.kind, kind);
    EXPECT_EQ(kernel.required_features, 0u);
    EXPECT_STREQ(kernel.name, "table");
  }
}

// The best kernel is the first usable one of its kind in the list, and a
// kernel with instructions is preferred over the table when one is usable.
TEST(SelectCrcKernel, ProbedFeaturesGiveTheBestUsableKernel) {
  const uint32_t features = hwcrc::probe_cpu_features();
  const hwcrc::CrcKernelList list = hwcrc::crc_kernels();
  for (ChecksumKind kind : {ChecksumKind::kCrc32, ChecksumKind::kCrc32c}) {
    const CrcKernelInfo* best = nullptr;
    for (size_t i = 0; i < list.count && best == nullptr; ++i) {
      const CrcKernelInfo& k = list.entries[i];
      if (k.kind == kind && (k.required_features & ~features) == 0) best = &k;
    }
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(&hwcrc::select_crc_kernel(kind, features), best) << kind_name(kind);
    EXPECT_EQ(&hwcrc::select_crc_kernel(kind, hwcrc::cpu_features()), best) << "cached word, " << kind_name(kind);
  }
  // Each kind's last entry is its table kernel, and only the last.
  for (ChecksumKind kind : {ChecksumKind::kCrc32, ChecksumKind::kCrc32c}) {
    const CrcKernelInfo* last = nullptr;
    for (size_t i = 0; i < list.count; ++i) {
      if (list.entries[i].kind == kind) {
        if (last != nullptr) {
          EXPECT_NE(last->required_features, 0u) << last->name << " shadows later kernels";
        }
        last = &list.entries[i];
      }
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->required_features, 0u);
  }
}

// After a call, crc_update calls the chosen kernel's entry itself.
TEST(CrcUpdate, ResolvesToTheSelectedEntry) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  for (ChecksumKind kind : {ChecksumKind::kCrc32, ChecksumKind::kCrc32c}) {
    hwcrc::crc_update(kind, 0, digits, 9);
    EXPECT_EQ(hwcrc::crc_current_entry(kind), hwcrc::select_crc_kernel(kind, hwcrc::cpu_features()).entry)
        << kind_name(kind);
  }
}

#if defined(__x86_64__)
// The family table and the kernel table agree: each family's row is what
// dispatch picks with that family's choice bit, on a processor with the
// 512-bit instructions.
TEST(SelectCrcKernel, EachFamilyGetsItsLayout) {
  const uint32_t avx512 = hwcrc::kX86Sse42 | hwcrc::kX86Pclmul | hwcrc::kX86Avx512 | hwcrc::kX86Vpclmul;
  for (const hwcrc::Crc32cFamilyLayout& row : hwcrc::kCrc32cFamilyLayouts) {
    const uint32_t choice = row.cpu_family == 26 ? uint32_t{hwcrc::kX86Family26} : 0u;
    EXPECT_STREQ(hwcrc::select_crc_kernel(ChecksumKind::kCrc32c, avx512 | choice).name, row.kernel)
        << "family " << row.cpu_family;
  }
  EXPECT_STREQ(hwcrc::select_crc_kernel(ChecksumKind::kCrc32, avx512).name, "x86-avx512");
  EXPECT_STREQ(hwcrc::select_crc_kernel(ChecksumKind::kCrc32, avx512 | hwcrc::kX86Family26).name, "x86-avx512-zen5");
}
#endif

TEST(CpuFeatures, CachedWordHoldsTheProbe) {
  EXPECT_EQ(hwcrc::cpu_features(), hwcrc::probe_cpu_features() | hwcrc::kFeaturesProbed);
}

}  // namespace
