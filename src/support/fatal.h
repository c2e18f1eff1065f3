// Conditions that end the process: a diagnostic on standard error, then abort.
// They are never turned into JavaScript exceptions.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hwcrc {

[[noreturn]] void fatal_out_of_memory(size_t size);

// A Node-API call that must not fail did fail while an error was being thrown.
// We are inside a callback from Node.js, where nothing may unwind, so this is
// reported the way an assertion in a non-unwinding function would be.
[[noreturn]] void fatal_check_failed(const char* what, uint32_t status);

}  // namespace hwcrc
