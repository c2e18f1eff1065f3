// The one place where an AddonError becomes a JavaScript exception. Called
// only at the boundary, inside a callback that Node.js made into the module.
#pragma once

#include <node_api.h>

#include "binding/addon_error.h"

namespace hwcrc {

// Throws `error` into `env`, unless an exception is already pending: then the
// pending one stays what JavaScript sees (the first failure of a callback
// wins) and `error` is dropped.
void throw_addon_error(napi_env env, AddonError&& error);

// A plain Error whose message is the error's message and whose own `code` is
// the code text of its status. Null if Node-API could make nothing.
napi_value addon_error_to_js(napi_env env, AddonError&& error);

}  // namespace hwcrc
