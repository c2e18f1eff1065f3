#include <atomic>

#include "checksum/cpu_features.h"
#include "checksum/crc_dispatch.h"
#include "checksum/crc_table.h"
#if defined(__x86_64__)
#include "checksum/crc_x86.h"
#elif defined(__aarch64__)
#include "checksum/crc_arm64.h"
#elif defined(__arm__)
#include "checksum/crc_arm32.h"
#endif

namespace hwcrc {
namespace {

constexpr ChecksumKind kCrc32 = ChecksumKind::kCrc32;
constexpr ChecksumKind kCrc32c = ChecksumKind::kCrc32c;

// Best first for each kind. A new kernel is one row here (see crc.h). Without 512-bit
// folding, three `crc32` streams beat 128-bit folding for CRC-32C (8 bytes a
// cycle against at most 8 on Intel and about 3 on Zen 4).
constexpr CrcKernelInfo kKernels[] = {
#if defined(__x86_64__)
    {"x86-avx512-zen5", kCrc32, kX86Pclmul | kX86Avx512 | kX86Vpclmul | kX86Family26, crc32_x86_avx512_zen5_update,
     crc32_x86_avx512_zen5_entry},
    {"x86-avx512", kCrc32, kX86Pclmul | kX86Avx512 | kX86Vpclmul, crc32_x86_avx512_update, crc32_x86_avx512_entry},
    // The CRC-32C layouts by CPU family (kCrc32cFamilyLayouts), the family's
    // own first.
    {"x86-avx512-zen5", kCrc32c, kX86Sse42 | kX86Pclmul | kX86Avx512 | kX86Vpclmul | kX86Family26,
     crc32c_x86_avx512_zen5_update, crc32c_x86_avx512_zen5_entry},
    {"x86-avx512", kCrc32c, kX86Sse42 | kX86Pclmul | kX86Avx512 | kX86Vpclmul, crc32c_x86_avx512_update,
     crc32c_x86_avx512_entry},
    {"x86-pclmul-fold", kCrc32, kX86Sse42 | kX86Pclmul, crc32_x86_pclmul_fold_update, crc32_x86_pclmul_fold_entry},
    {"x86-sse42-3way", kCrc32c, kX86Sse42, crc32c_x86_sse42_3way_update, crc32c_x86_sse42_3way_entry},
#elif defined(__aarch64__)
    {"arm64-crc-pmull", kCrc32, kArmCrc32 | kArmPmull, crc32_arm64_pmull_update, crc32_arm64_pmull_entry},
    {"arm64-crc-pmull", kCrc32c, kArmCrc32 | kArmPmull, crc32c_arm64_pmull_update, crc32c_arm64_pmull_entry},
    {"arm64-crc-3way", kCrc32, kArmCrc32, crc32_arm64_3way_update, crc32_arm64_3way_entry},
    {"arm64-crc-3way", kCrc32c, kArmCrc32, crc32c_arm64_3way_update, crc32c_arm64_3way_entry},
#elif defined(__arm__)
    {"arm32-crc-pmull", kCrc32, kArmCrc32 | kArmPmull, crc32_arm32_pmull_update, crc32_arm32_pmull_entry},
    {"arm32-crc-pmull", kCrc32c, kArmCrc32 | kArmPmull, crc32c_arm32_pmull_update, crc32c_arm32_pmull_entry},
    {"arm32-crc-3way", kCrc32, kArmCrc32, crc32_arm32_3way_update, crc32_arm32_3way_entry},
    {"arm32-crc-3way", kCrc32c, kArmCrc32, crc32c_arm32_3way_update, crc32c_arm32_3way_entry},
#endif
    {"table", kCrc32, 0, crc32_table_update, finished_entry<crc32_table_update>},
    {"table", kCrc32c, 0, crc32c_table_update, finished_entry<crc32c_table_update>},
};

constexpr size_t kKernelCount = sizeof(kKernels) / sizeof(kKernels[0]);

// The one piece of state shared by every thread: what the processor has, and
// with it the kernel chosen for each kind, so a call does no selection.
//   bits 0..15 features, 16..23 CRC-32 kernel, 24..30 CRC-32C kernel, 31 set
// Written without a lock: every thread that probes stores the same value, and
// a whole-word relaxed access is all that agreement needs.
std::atomic<uint32_t> cached_answer{0};
constexpr int kCrc32Shift = 16;
constexpr int kCrc32cShift = 24;
static_assert(kKernelCount <= 0x7F, "kernel indexes fit their bits of the cached word");

uint32_t kernel_index(ChecksumKind kind, uint32_t features) {
  return static_cast<uint32_t>(&select_crc_kernel(kind, features) - kKernels);
}

// Out of the way of the calls that find the word already written.
__attribute__((noinline, cold)) uint32_t probe_and_cache() {
  const uint32_t features = probe_cpu_features() & kFeatureBits;
  const uint32_t word = features | kFeaturesProbed | kernel_index(ChecksumKind::kCrc32, features) << kCrc32Shift |
                        kernel_index(ChecksumKind::kCrc32c, features) << kCrc32cShift;
  cached_answer.store(word, std::memory_order_relaxed);
  return word;
}

inline uint32_t cached_answer_word() {
  const uint32_t word = cached_answer.load(std::memory_order_relaxed);
  return word != 0 ? word : probe_and_cache();
}

// The first call of each kind lands here: the entry the cached word names
// replaces the resolver, and the call goes on to it.
template <ChecksumKind kind>
__attribute__((noinline, cold)) uint32_t resolve(uint32_t previous, const uint8_t* data, size_t length) {
  const uint32_t word = cached_answer_word();
  const CrcEntry entry = kKernels[(word >> (kind == kCrc32 ? kCrc32Shift : kCrc32cShift)) & 0x7F].entry;
  (kind == kCrc32 ? dispatch::crc32_entry : dispatch::crc32c_entry).store(entry, std::memory_order_relaxed);
  return entry(previous, data, length);
}

}  // namespace

namespace dispatch {
std::atomic<CrcEntry> crc32_entry{resolve<ChecksumKind::kCrc32>};
std::atomic<CrcEntry> crc32c_entry{resolve<ChecksumKind::kCrc32c>};
static_assert(std::atomic<CrcEntry>::is_always_lock_free, "an entry is one word");
}  // namespace dispatch

uint32_t cpu_features() { return cached_answer_word() & (kFeatureBits | kFeaturesProbed); }

CrcKernelList crc_kernels() { return CrcKernelList{kKernels, kKernelCount}; }

const CrcKernelInfo& select_crc_kernel(ChecksumKind kind, uint32_t features) {
  for (const CrcKernelInfo& kernel : kKernels) {
    if (kernel.kind == kind && (kernel.required_features & ~features) == 0) return kernel;
  }
  // The table kernels need nothing, so the loop always returns.
  __builtin_unreachable();
}

CrcEntry crc_current_entry(ChecksumKind kind) {
  return (kind == kCrc32 ? dispatch::crc32_entry : dispatch::crc32c_entry).load(std::memory_order_relaxed);
}

}  // namespace hwcrc
