// The two export creators: each makes one JavaScript function object.
#pragma once

#include <node_api.h>

#include "binding/addon_error.h"

namespace hwcrc {

Result<napi_value> create_crc32_export(napi_env env);
Result<napi_value> create_crc32c_export(napi_env env);

}  // namespace hwcrc
