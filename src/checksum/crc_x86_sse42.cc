/*
 * Carries a CRC-32C register through one dependent chain of `crc32` instructions, eight bytes a
 * step, then singly.
 */
#include <nmmintrin.h>
#include <string.h>

#include "checksum/crc_x86.h"

namespace hwcrc {

__attribute__((target("sse4.2"))) uint32_t crc32c_x86_sse42_update(uint32_t reg, const uint8_t* data, size_t length) {
  uint64_t r = reg;
  while (length >= 8) {
    uint64_t word;
    // memcpy lets `data` have any alignment.
    memcpy(&word, data, sizeof word);
    r = _mm_crc32_u64(r, word);
    data += 8;
    length -= 8;
  }
  uint32_t r32 = static_cast<uint32_t>(r);
  while (length-- > 0) r32 = _mm_crc32_u8(r32, *data++);
  return r32;
}

}  // namespace hwcrc
