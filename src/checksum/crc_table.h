// Portable slicing-by-16 kernels, for any processor.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hwcrc {

uint32_t crc32_table_update(uint32_t reg, const uint8_t* data, size_t length);
uint32_t crc32c_table_update(uint32_t reg, const uint8_t* data, size_t length);

}  // namespace hwcrc
