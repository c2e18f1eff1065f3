// The WebAssembly build's whole interface. It imports nothing: JavaScript
// copies input bytes into the scratch buffer, up to its size at a time, and
// calls an update function with the finished checksum so far and the number
// of bytes it copied. The checksums are the same finished values the native
// functions take and give, so JavaScript does no conditioning of its own.
// The update functions overwrite what they read: the scratch buffer holds
// only a copy.
#include <stddef.h>
#include <stdint.h>

#include "checksum/crc_sparse.h"

namespace {

constexpr uint32_t kScratchBytes = 64 * 1024;
alignas(16) uint8_t scratch[kScratchBytes];

// A length past the buffer would checksum whatever follows it, so it is cut
// to the buffer; the caller never passes one.
inline uint32_t within_scratch(uint32_t length) { return length < kScratchBytes ? length : kScratchBytes; }

}  // namespace

extern "C" {

__attribute__((export_name("scratch"))) uint8_t* hwcrc_scratch() { return scratch; }

__attribute__((export_name("scratch_size"))) uint32_t hwcrc_scratch_size() { return kScratchBytes; }

__attribute__((export_name("crc32_update"))) uint32_t hwcrc_crc32_update(uint32_t previous, uint32_t length) {
  return ~hwcrc::crc32_sparse_update_in_place(~previous, scratch, within_scratch(length));
}

__attribute__((export_name("crc32c_update"))) uint32_t hwcrc_crc32c_update(uint32_t previous, uint32_t length) {
  return ~hwcrc::crc32c_sparse_update_in_place(~previous, scratch, within_scratch(length));
}

}  // extern "C"
