// The module's way into the kernels: one load of the chosen entry and one
// indirect call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "checksum/crc.h"

namespace hwcrc {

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
