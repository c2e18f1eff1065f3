// Kernels for a buffer the caller owns and lets the kernel overwrite, such as
// the WebAssembly build's scratch buffer: the bytes are reduced in place
// modulo a sparse multiple of the polynomial, with no table lookups, and only
// the short remainder goes through the slicing-by-16 tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hwcrc {

// Same contract as the other kernels (raw register in and out), except that
// the contents of `data` are left undefined.
uint32_t crc32_sparse_update_in_place(uint32_t reg, uint8_t* data, size_t length);
uint32_t crc32c_sparse_update_in_place(uint32_t reg, uint8_t* data, size_t length);

}  // namespace hwcrc
