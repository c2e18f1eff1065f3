#include "checksum/crc.h"

#include "checksum/cpu_features.h"
#include "checksum/crc_table.h"
#if defined(__x86_64__)
#include "checksum/crc_x86.h"
#elif defined(__aarch64__)
#include "checksum/crc_arm64.h"
#endif

namespace hwcrc {
namespace {

constexpr ChecksumKind kCrc32 = ChecksumKind::kCrc32;
constexpr ChecksumKind kCrc32c = ChecksumKind::kCrc32c;

// Best first for each kind. A new kernel is one line here. Without 512-bit
// folding, three `crc32` streams beat 128-bit folding for CRC-32C (8 bytes a
// cycle against at most 8 on Intel and about 3 on Zen 4).
constexpr CrcKernelInfo kKernels[] = {
#if defined(__x86_64__)
    {"x86-avx512", kCrc32, kX86Pclmul | kX86Avx512 | kX86Vpclmul, crc32_x86_avx512_update},
    {"x86-avx512", kCrc32c, kX86Sse42 | kX86Pclmul | kX86Avx512 | kX86Vpclmul, crc32c_x86_avx512_update},
    {"x86-pclmul-fold", kCrc32, kX86Sse42 | kX86Pclmul, crc32_x86_pclmul_fold_update},
    {"x86-pclmul", kCrc32, kX86Pclmul, crc32_x86_pclmul_update},
    {"x86-sse42-3way", kCrc32c, kX86Sse42, crc32c_x86_sse42_3way_update},
    {"x86-pclmul-fold", kCrc32c, kX86Sse42 | kX86Pclmul, crc32c_x86_pclmul_fold_update},
    {"x86-sse42", kCrc32c, kX86Sse42, crc32c_x86_sse42_update},
#elif defined(__aarch64__)
    {"arm64-crc-pmull", kCrc32, kArmCrc32 | kArmPmull, crc32_arm64_pmull_update},
    {"arm64-crc-pmull", kCrc32c, kArmCrc32 | kArmPmull, crc32c_arm64_pmull_update},
    {"arm64-crc-3way", kCrc32, kArmCrc32, crc32_arm64_3way_update},
    {"arm64-crc-3way", kCrc32c, kArmCrc32, crc32c_arm64_3way_update},
    {"arm64-crc", kCrc32, kArmCrc32, crc32_arm64_update},
    {"arm64-crc", kCrc32c, kArmCrc32, crc32c_arm64_update},
#endif
    {"table", kCrc32, 0, crc32_table_update},
    {"table", kCrc32c, 0, crc32c_table_update},
};

}  // namespace

CrcKernelList crc_kernels() { return CrcKernelList{kKernels, sizeof(kKernels) / sizeof(kKernels[0])}; }

const CrcKernelInfo& select_crc_kernel(ChecksumKind kind, uint32_t features) {
  for (const CrcKernelInfo& kernel : kKernels) {
    if (kernel.kind == kind && (kernel.required_features & ~features) == 0) return kernel;
  }
  // The table kernels need nothing, so the loop always returns.
  __builtin_unreachable();
}

uint32_t crc_update(ChecksumKind kind, uint32_t previous, const uint8_t* data, size_t length) {
  if (length == 0) return previous;
  return ~select_crc_kernel(kind, cpu_features()).update(~previous, data, length);
}

}  // namespace hwcrc
