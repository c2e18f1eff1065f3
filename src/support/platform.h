// What the module needs from the operating system beyond the C library: the
// export registry's lock, and keeping the module loaded for the rest of the
// process. One implementation per system (platform_posix.cc,
// platform_windows.cc); the build compiles the one for its target.
#pragma once

namespace hwcrc {

// The export registry's one exclusive lock. Usable from the first load-time
// initialiser on, without any set-up, and never torn down.
void lock_export_registry();
void unlock_export_registry();

// Keeps the module mapped until the process ends, even once every
// environment that loaded it is gone: mimalloc leaves a thread-exit callback
// behind, which would otherwise run after the code was unmapped. Idempotent.
void pin_module();

}  // namespace hwcrc
