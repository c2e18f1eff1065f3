// The native callbacks behind the JavaScript functions `crc32` and `crc32c`.
#pragma once

#include <node_api.h>

namespace hwcrc {

napi_value crc32_callback(napi_env env, napi_callback_info info);
napi_value crc32c_callback(napi_env env, napi_callback_info info);

}  // namespace hwcrc
