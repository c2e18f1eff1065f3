// CRC-32 (ISO-HDLC, zlib's) and CRC-32C (Castagnoli, iSCSI's): both reflected,
// started at all ones and complemented at the end.
//
// Kernels work on the raw register: crc_update() complements the finished
// value on the way in and out, so a kernel never sees the pre- and post-
// conditioning and every kernel can be checked against every other.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hwcrc {

enum class ChecksumKind : uint8_t { kCrc32, kCrc32c };

constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;   // 0x04C11DB7 reflected
constexpr uint32_t kCrc32cPolynomial = 0x82F63B78u;  // 0x1EDC6F41 reflected

constexpr uint32_t reflected_polynomial(ChecksumKind kind) {
  return kind == ChecksumKind::kCrc32 ? kCrc32Polynomial : kCrc32cPolynomial;
}

using CrcKernel = uint32_t (*)(uint32_t reg, const uint8_t* data, size_t length);

// One way of computing one kind of checksum, with the CPU features it needs.
struct CrcKernelInfo {
  const char* name;
  ChecksumKind kind;
  uint32_t required_features;
  CrcKernel update;
};

// Every kernel compiled for this architecture, best first for each kind; the
// table kernels, which need nothing, come last.
struct CrcKernelList {
  const CrcKernelInfo* entries;
  size_t count;
};
CrcKernelList crc_kernels();

// The first kernel of `kind` whose required features are all in `features`.
const CrcKernelInfo& select_crc_kernel(ChecksumKind kind, uint32_t features);

// Continues a finished checksum over `length` bytes and gives the finished
// checksum of the joined data; `previous` 0 starts a new one.
uint32_t crc_update(ChecksumKind kind, uint32_t previous, const uint8_t* data, size_t length);

}  // namespace hwcrc
