// napi_register_module_v1: called by Node.js once for each environment (the
// main thread's, each worker's) that loads the module.
#include <node_api.h>
#include <stdint.h>

#include <atomic>

#include "binding/throw.h"
#include "module/registry.h"
#include "support/platform.h"

namespace hwcrc {
namespace {

// The initialisation gate: every initialisation after the first in the
// process waits until the first has finished. Both only ever rise.
std::atomic<uint64_t> initialisations_begun{0};
std::atomic<bool> first_initialisation_done{false};

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// True for the process's first initialisation.
bool pass_gate() {
  if (initialisations_begun.fetch_add(1, std::memory_order_seq_cst) == 0) return true;
  while (!first_initialisation_done.load(std::memory_order_acquire)) spin_pause();
  return false;
}

struct Initialisation {
  napi_env env;
  napi_value exports;
};

// One entry of the walk. A failure is thrown into the environment and the
// walk goes on; with an exception already pending, the first one stays.
void install_export(const ExportEntry& entry, void* context) {
  const Initialisation& init = *static_cast<const Initialisation*>(context);
  Result<napi_value> created = entry.creator(init.env);
  if (!created.ok()) {
    throw_addon_error(init.env, created.take_error());
    return;
  }
  napi_status status = napi_set_named_property(init.env, init.exports, entry.name, created.value());
  if (status != napi_ok) {
    // "Failed to register export `" + name + "`", the name without its NUL.
    constexpr char kPrefix[] = "Failed to register export `";
    constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
    char message[kPrefixLength + 64 + 1];
    size_t at = 0;
    for (size_t i = 0; i < kPrefixLength; ++i) message[at++] = kPrefix[i];
    for (size_t i = 0; i + 1 < entry.name_length && i < 64; ++i) message[at++] = entry.name[i];
    message[at++] = '`';
    throw_addon_error(init.env, AddonError(status, message, at));
  }
}

}  // namespace
}  // namespace hwcrc

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  using namespace hwcrc;
  if (!node_api_bound(env)) return nullptr;
  if (pass_gate()) pin_module();
  Initialisation init{env, exports};
  walk_export_registry(install_export, &init);
  first_initialisation_done.store(true, std::memory_order_release);
  return exports;
}
