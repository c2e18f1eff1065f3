// CRC-32 (ISO-HDLC, zlib's) and CRC-32C (Castagnoli, iSCSI's): both reflected,
// started at all ones and complemented at the end.
//
// Kernels work on the raw register, so a kernel never sees the pre- and
// post-conditioning and every kernel can be checked against every other.
// Each kernel also has an entry on finished values, with the complements
// inside and the kernel's code inlined into it: crc_update() (crc_dispatch.h)
// is one indirect call to the chosen entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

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

// crc_update(), what the module calls, is in crc_dispatch.h: it needs the
// C++ library's <atomic>, which the WebAssembly build of the table kernels
// (which include this header) does not have.

}  // namespace hwcrc
