#include "module/exports.h"

#include "checksum/callbacks.h"
#include "module/registry.h"

namespace hwcrc {
namespace {

template <size_t N, size_t M>
Result<napi_value> create_function(napi_env env, const char (&name)[N], napi_callback callback,
                                   const char (&failure)[M]) {
  napi_value function;
  napi_status status = napi_create_function(env, name, N - 1, callback, nullptr, &function);
  if (status != napi_ok) return AddonError(status, failure);
  return function;
}

// One load-time initialiser for each export. C++ runs the dynamic
// initialisers of one file in the order they are defined, so `crc32` is
// registered before `crc32c`; both run after the allocator's own start-up
// hook, which the build links ahead of this code.
struct LoadTimeRegistration {
  LoadTimeRegistration(const char* name, size_t name_length, ExportCreator creator) {
    register_export(name, name_length, creator);
  }
};

const LoadTimeRegistration register_crc32{"crc32", sizeof("crc32"), create_crc32_export};
const LoadTimeRegistration register_crc32c{"crc32c", sizeof("crc32c"), create_crc32c_export};

}  // namespace

Result<napi_value> create_crc32_export(napi_env env) {
  return create_function(env, "crc32", crc32_callback, "Failed to register function `crc32`");
}

Result<napi_value> create_crc32c_export(napi_env env) {
  return create_function(env, "crc32c", crc32c_callback, "Failed to register function `crc32c`");
}

}  // namespace hwcrc
