#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "support/platform.h"

namespace hwcrc {
namespace {

// Statically initialised: it exists before any initialiser runs, and a slim
// reader/writer lock needs no destruction.
SRWLOCK export_registry_lock = SRWLOCK_INIT;

}  // namespace

void lock_export_registry() { AcquireSRWLockExclusive(&export_registry_lock); }

void unlock_export_registry() { ReleaseSRWLockExclusive(&export_registry_lock); }

// Windows has no -z nodelete: the module takes a pinned reference to itself,
// found from the address of one of its own functions, which no FreeLibrary
// can release.
void pin_module() {
  HMODULE self;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&pin_module), &self);
}

}  // namespace hwcrc
