#include <pthread.h>

#include "support/platform.h"

namespace hwcrc {
namespace {

// Statically initialised: it exists before any initialiser runs.
pthread_rwlock_t export_registry_lock = PTHREAD_RWLOCK_INITIALIZER;

}  // namespace

void lock_export_registry() { pthread_rwlock_wrlock(&export_registry_lock); }

void unlock_export_registry() { pthread_rwlock_unlock(&export_registry_lock); }

// The link marks the shared object -z nodelete, so the dynamic loader never
// unmaps it: nothing is left to do at run time.
void pin_module() {}

// The dynamic loader bound every Node-API import to the process that loaded
// the module before any of its code ran.
bool node_api_bound(napi_env) { return true; }

}  // namespace hwcrc
