// Every compiled kernel that this processor can run (those made for another
// CPU family too), on the raw register and through its entry, the kernel
// chosen with features switched off, and the dispatching crc_update(),
// against a bit-at-a-time reference: one-shot and chained over chunks, from
// any starting state, at any alignment.
//
// Input: [offset][state x4][chunk seed x4][data...]; short inputs are padded
// with zeros, so every input is usable. One seed in 128 asks for a long
// input instead: the data repeated to a length within 4 KiB of one of the
// 512-bit layouts' long limits (prefetched pieces, the one pass's end, the
// halves), far past the inputs libFuzzer makes.
#include <sanitizer/asan_interface.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "checksum/cpu_features.h"
#include "checksum/crc.h"
#include "checksum/crc_dispatch.h"
#if defined(__x86_64__)
#include "checksum/crc_x86.h"
#endif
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

// The long length the seed picks, or 0 for none: a limit of one of the
// layouts' long paths (where the prefetched pieces start and end, a piece's
// end, the one pass's end, where the halves start), moved by up to 4 KiB
// either way.
size_t long_length(uint32_t seed, uint32_t state) {
  if (((seed >> 25) & 0x7Fu) != 0x7Fu) return 0;
  size_t limits[16];
  size_t count = 0;
#if defined(__x86_64__)
  for (const hwcrc::Crc32cFamilyLayout& row : hwcrc::kCrc32cFamilyLayouts) {
    const hwcrc::Crc32cLayout& l = row.layout;
    limits[count++] = l.one_pass_to;
    if (l.halves_above != SIZE_MAX) limits[count++] = l.halves_above;
    if (l.prefetch_rounds != 0) {
      limits[count++] = l.pieces_from;
      limits[count++] = l.pieces_from + l.piece;
      limits[count++] = l.pieces_from + 3 * l.piece;
      limits[count++] = l.pieces_to;
    }
  }
#endif
  if (count == 0) return 0;
  return limits[(seed >> 16) % count] + state % 8193 - 4096;
}

// The data repeated to `length` bytes, ending where its allocation does, at
// the same offset from the allocation's start.
void check_long(uint32_t state, uint32_t seed, const uint8_t* data, size_t size, size_t offset, size_t length) {
  uint8_t* block = static_cast<uint8_t*>(malloc(offset + length));
  uint8_t* p = block + offset;
  for (size_t at = 0; at < length; ++at) p[at] = size != 0 ? data[at % size] : static_cast<uint8_t>(at * 131);
  ASAN_POISON_MEMORY_REGION(block, offset);
  check_kind(ChecksumKind::kCrc32, state, seed, p, length, offset);
  check_kind(ChecksumKind::kCrc32c, state, seed, p, length, offset);
  ASAN_UNPOISON_MEMORY_REGION(block, offset);
  free(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  uint8_t header[9] = {};
  memcpy(header, input, size < sizeof(header) ? size : sizeof(header));
  const size_t offset = header[0] % 64;
  const uint32_t state = read_le32(header + 1);
  const uint32_t seed = read_le32(header + 5);
  const size_t length = size > sizeof(header) ? size - sizeof(header) : 0;
  if (const size_t n = long_length(seed, state); n != 0) {
    check_long(state, seed, input + sizeof(header), length, offset, n);
    return 0;
  }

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
