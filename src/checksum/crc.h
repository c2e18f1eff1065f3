// CRC-32 (ISO-HDLC, zlib's) and CRC-32C (Castagnoli, iSCSI's): both reflected,
// started at all ones and complemented at the end.
//
// Kernels work on the raw register, so a kernel never sees the pre- and
// post-conditioning and every kernel can be checked against every other.
// Each kernel also has an entry on finished values, with the complements
// inside and the kernel's code inlined into it: crc_update() is one indirect
// call to the chosen entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "checksum/cpu_features.h"

namespace hwcrc {

enum class ChecksumKind : uint8_t { kCrc32, kCrc32c };

constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;   // 0x04C11DB7 reflected
constexpr uint32_t kCrc32cPolynomial = 0x82F63B78u;  // 0x1EDC6F41 reflected

constexpr uint32_t reflected_polynomial(ChecksumKind kind) {
  return kind == ChecksumKind::kCrc32 ? kCrc32Polynomial : kCrc32cPolynomial;
}

using CrcKernel = uint32_t (*)(uint32_t reg, const uint8_t* data, size_t length);
// The finished checksum continued over `length` bytes (0 included, with any
// pointer), from a finished `previous`.
using CrcEntry = uint32_t (*)(uint32_t previous, const uint8_t* data, size_t length);

// One way of computing one kind of checksum, with the CPU features it needs.
// A row of the kernel table in crc.cc:
//   {"x86-avx512", kCrc32, kX86Pclmul | kX86Avx512 | kX86Vpclmul,
//    crc32_x86_avx512_update, crc32_x86_avx512_entry},
// where the entry is defined beside the kernel with HWCRC_KERNEL_ENTRY, or is
// finished_entry<kernel> for a kernel without one (a call more).
struct CrcKernelInfo {
  const char* name;
  ChecksumKind kind;
  uint32_t required_features;  // may include layout-choice bits (cpu_features.h)
  CrcKernel update;
  CrcEntry entry;
};

// Whether this processor has the kernel's instructions. Layout-choice bits
// only rank kernels for dispatch, so tests and benchmarks can run a kernel
// made for another CPU family.
constexpr bool crc_kernel_runs_on(const CrcKernelInfo& kernel, uint32_t features) {
  return (kernel.required_features & ~features & ~uint32_t{kLayoutChoiceBits}) == 0;
}

template <CrcKernel kernel>
uint32_t finished_entry(uint32_t previous, const uint8_t* data, size_t length) {
  return ~kernel(~previous, data, length);
}

// Defines NAME_entry beside the kernel NAME_update, in the kernel's own file
// and with its target attributes, so that the kernel is inlined into it.
#define HWCRC_KERNEL_ENTRY(attributes, name)                                                                         \
  attributes __attribute__((flatten)) uint32_t name##_entry(uint32_t previous, const uint8_t* data, size_t length) { \
    return ~name##_update(~previous, data, length);                                                                  \
  }

// Every kernel compiled for this architecture, best first for each kind; the
// table kernels, which need nothing, come last.
struct CrcKernelList {
  const CrcKernelInfo* entries;
  size_t count;
};
CrcKernelList crc_kernels();

// The first kernel of `kind` whose required features are all in `features`.
const CrcKernelInfo& select_crc_kernel(ChecksumKind kind, uint32_t features);

namespace dispatch {
// The chosen entry for each kind. Each starts as a resolver that reads the
// cached CPU word (crc.cc), stores the entry it names and calls it; every
// thread that resolves stores the same value, so relaxed whole-word accesses
// are all the agreement needs.
extern std::atomic<CrcEntry> crc32_entry;
extern std::atomic<CrcEntry> crc32c_entry;
}  // namespace dispatch

// Continues a finished checksum over `length` bytes and gives the finished
// checksum of the joined data; `previous` 0 starts a new one. One load of the
// kind's entry and one indirect call.
inline uint32_t crc_update(ChecksumKind kind, uint32_t previous, const uint8_t* data, size_t length) {
  const std::atomic<CrcEntry>& entry = kind == ChecksumKind::kCrc32 ? dispatch::crc32_entry : dispatch::crc32c_entry;
  return entry.load(std::memory_order_relaxed)(previous, data, length);
}

// The entry crc_update calls now for `kind`: a resolver until the first call.
CrcEntry crc_current_entry(ChecksumKind kind);

}  // namespace hwcrc
