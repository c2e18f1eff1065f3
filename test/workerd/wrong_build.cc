// A WebAssembly module with the build's whole interface whose checksums are
// wrong: the edge entry must refuse it at import rather than use it.
#include <stdint.h>

namespace {
alignas(16) uint8_t scratch[64 * 1024];
}

extern "C" {

__attribute__((export_name("scratch"))) uint8_t* wrong_scratch() { return scratch; }

__attribute__((export_name("scratch_size"))) uint32_t wrong_scratch_size() { return sizeof scratch; }

__attribute__((export_name("crc32_update"))) uint32_t wrong_crc32_update(uint32_t previous, uint32_t length) {
  return previous ^ length;
}

__attribute__((export_name("crc32c_update"))) uint32_t wrong_crc32c_update(uint32_t previous, uint32_t length) {
  return previous + length;
}

}  // extern "C"
