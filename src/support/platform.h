// What the module needs from the operating system beyond the C library: the
// export registry's lock, keeping the module loaded for the rest of the
// process, and the host's Node-API. One implementation per system
// (platform_posix.cc, platform_windows.cc with node_api_windows.cc); the
// build compiles the one for its target.
#pragma once

#include <node_api.h>

namespace hwcrc {

// The export registry's one exclusive lock. Usable from the first load-time
// initialiser on, without any set-up, and never torn down.
void lock_export_registry();
void unlock_export_registry();

// Keeps the module mapped until the process ends, even once every
// environment that loaded it is gone: mimalloc leaves a thread-exit callback
// behind, which would otherwise run after the code was unmapped. Idempotent.
void pin_module();

// Whether the Node-API functions the module calls are bound to the host's.
// An ELF loader binds them to the process that loads the module; a Windows
// import names a DLL, so there the module binds them itself, when it is
// loaded. False where the host lacks one: an error naming it is then thrown
// into env if the host can make one, and the module exports nothing.
bool node_api_bound(napi_env env);

}  // namespace hwcrc
