// A WebAssembly module with the build's whole interface and right checksums
// (a bit at a time) that goes wrong at one length, 2528 bytes, which the
// loader's start-up check never asks for: DAMAGE picks how.
//   1  traps at every call (unreachable), so in the start-up check too
//   2  reads past its memory (a trap) at 2528
//   3  grows its memory at 2528, which moves the buffer under the scratch view
//   4  loops for good at 2528
#include <stdint.h>

#ifndef DAMAGE
#error "DAMAGE picks the fault"
#endif

namespace {
alignas(16) uint8_t scratch[64 * 1024];
volatile uint32_t far_away = 0xfffffff0u;

uint32_t update(uint32_t polynomial, uint32_t previous, uint32_t length) {
#if DAMAGE == 1
  __builtin_trap();
#endif
  if (length == 2528) {
#if DAMAGE == 2
    return *reinterpret_cast<volatile uint32_t*>(far_away);
#elif DAMAGE == 3
    __builtin_wasm_memory_grow(0, 1);
#elif DAMAGE == 4
    for (volatile uint32_t spin = 0;; spin = spin + 1) {
    }
#endif
  }
  uint32_t crc = ~previous;
  for (uint32_t i = 0; i < length; i++) {
    crc ^= scratch[i];
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (polynomial & (0u - (crc & 1u)));
  }
  return ~crc;
}
}  // namespace

extern "C" {

__attribute__((export_name("scratch"))) uint8_t* damaged_scratch() { return scratch; }

__attribute__((export_name("scratch_size"))) uint32_t damaged_scratch_size() { return sizeof scratch; }

__attribute__((export_name("crc32_update"))) uint32_t damaged_crc32_update(uint32_t previous, uint32_t length) {
  return update(0xedb88320u, previous, length);
}

__attribute__((export_name("crc32c_update"))) uint32_t damaged_crc32c_update(uint32_t previous, uint32_t length) {
  return update(0x82f63b78u, previous, length);
}

}  // extern "C"
