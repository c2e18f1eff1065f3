// Every compiled kernel that this processor can run (those made for another
// CPU family too), on the raw register and through its entry, the kernel
// chosen with features switched off, and the dispatching crc_update(),
// against a bit-at-a-time reference: one-shot and chained over chunks, from
// any starting state, at any alignment.
//
// Input: [offset][state x4][chunk seed x4][data...]; short inputs are padded
// with zeros, so every input is usable.
#include <sanitizer/asan_interface.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "checksum/cpu_features.h"
#include "checksum/crc.h"
#include "checksum/crc_dispatch.h"
#include "oracles.h"

namespace {

using hwcrc::ChecksumKind;

using hwcrc_test::bitwise_crc;

uint32_t read_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Chunk lengths drawn from a small generator: mostly short runs that end at odd
// places, sometimes long ones that cross every kernel's block size.
class Chunker {
 public:
  explicit Chunker(uint32_t seed) : state_(seed | 1u) {}
  size_t next(size_t remaining) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    static constexpr size_t kLimits[] = {1, 8, 64, 300, 4096, 1u << 20};
    const size_t limit = kLimits[state_ % 6];
    const size_t length = (state_ >> 3) % (limit + 1);
    return length < remaining ? length : remaining;
  }

 private:
  uint32_t state_;
};

[[noreturn]] void mismatch(const char* what, const char* kernel, ChecksumKind kind, size_t length, size_t offset,
                           uint32_t got, uint32_t want) {
  fprintf(stderr, "%s: %s %s length %zu offset %zu: got %08x, want %08x\n", what, kernel,
          kind == ChecksumKind::kCrc32 ? "crc32" : "crc32c", length, offset, got, want);
  abort();
}

void check_kind(ChecksumKind kind, uint32_t state, uint32_t seed, const uint8_t* data, size_t length, size_t offset) {
  const uint32_t want = bitwise_crc(kind, state, data, length);

  const uint32_t features = hwcrc::probe_cpu_features();
  const hwcrc::CrcKernelList kernels = hwcrc::crc_kernels();
  for (size_t k = 0; k < kernels.count; ++k) {
    const hwcrc::CrcKernelInfo& kernel = kernels.entries[k];
    if (kernel.kind != kind || !hwcrc::crc_kernel_runs_on(kernel, features)) continue;
    if (length != 0) {
      const uint32_t got = ~kernel.update(~state, data, length);
      if (got != want) mismatch("one-shot", kernel.name, kind, length, offset, got, want);
    }
    const uint32_t entered = kernel.entry(state, data, length);
    if (entered != want) mismatch("entry", kernel.name, kind, length, offset, entered, want);
    Chunker chunker(seed);
    uint32_t reg = ~state;
    for (size_t at = 0; at < length;) {
      const size_t n = chunker.next(length - at);
      if (n != 0) reg = kernel.update(reg, data + at, n);
      at += n;
    }
    if (~reg != want) mismatch("chunked", kernel.name, kind, length, offset, ~reg, want);
  }

  // Dispatch with some of the processor's features switched off: the choice
  // must need none of them and still be right.
  const uint32_t switched_off = ((seed >> 20) & 0xFu) | (((seed >> 24) & 0x3u) << 8);
  // And the other family's layout choice, so each family's pick runs here.
  const uint32_t allowed = (features & ~switched_off) ^ ((seed >> 28) & 1u ? uint32_t{hwcrc::kLayoutChoiceBits} : 0u);
  const hwcrc::CrcKernelInfo& chosen = hwcrc::select_crc_kernel(kind, allowed);
  if ((chosen.required_features & ~allowed) != 0 || chosen.kind != kind) {
    fprintf(stderr, "select_crc_kernel chose %s, which needs a feature switched off\n", chosen.name);
    abort();
  }
  if (length != 0 && ~chosen.update(~state, data, length) != want) {
    mismatch("selected", chosen.name, kind, length, offset, ~chosen.update(~state, data, length), want);
  }

  const uint32_t dispatched = hwcrc::crc_update(kind, state, data, length);
  if (dispatched != want) mismatch("one-shot", "crc_update", kind, length, offset, dispatched, want);
  Chunker chunker(seed ^ 0x9E3779B9u);
  uint32_t chained = state;
  for (size_t at = 0; at < length;) {
    const size_t n = chunker.next(length - at);
    chained = hwcrc::crc_update(kind, chained, data + at, n);  // empty chunks included
    at += n;
  }
  if (chained != want) mismatch("chunked", "crc_update", kind, length, offset, chained, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  uint8_t header[9] = {};
  memcpy(header, input, size < sizeof(header) ? size : sizeof(header));
  const size_t offset = header[0] % 64;
  const uint32_t state = read_le32(header + 1);
  const uint32_t seed = read_le32(header + 5);
  const size_t length = size > sizeof(header) ? size - sizeof(header) : 0;

  // The data ends exactly where its allocation does, so a read one byte past
  // the end is caught. The bytes before it are poisoned; ASan's 8-byte shadow
  // granules mean a read just before an unaligned start may go unseen.
  uint8_t* block = static_cast<uint8_t*>(malloc(offset + length));
  uint8_t* data = block + offset;
  if (length != 0) memcpy(data, input + sizeof(header), length);
  ASAN_POISON_MEMORY_REGION(block, offset);

  check_kind(ChecksumKind::kCrc32, state, seed, data, length, offset);
  check_kind(ChecksumKind::kCrc32c, state, seed, data, length, offset);

  ASAN_UNPOISON_MEMORY_REGION(block, offset);
  free(block);
  return 0;
}
