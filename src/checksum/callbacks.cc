// One call: fetch two arguments, convert them, checksum, return a number. Any
// failure is thrown once, here, and the callback returns null.
#include "checksum/callbacks.h"

#include "binding/addon_error.h"
#include "binding/convert.h"
#include "binding/throw.h"
#include "checksum/crc.h"
#include "checksum/crc_dispatch.h"

namespace hwcrc {
namespace {

constexpr char kCallInfoMessage[] = "Failed to initialize napi function call.";
constexpr char kResultMessage[] = "Failed to convert the unsigned 32-bit result into a JavaScript value";
// A string up to about this many UTF-8 bytes is copied onto the stack in
// one Node-API call, with no allocation; the package's JavaScript gives
// the native module strings of up to a few hundred characters.
constexpr size_t kStringScratch = 4096;

template <ChecksumKind kind>
napi_value checksum_callback(napi_env env, napi_callback_info info) {
  size_t argc = 2;
  napi_value argv[2];
  napi_value receiver;
  napi_status status = napi_get_cb_info(env, info, &argc, argv, &receiver, nullptr);
  if (status != napi_ok) {
    throw_addon_error(env, AddonError(status, kCallInfoMessage));
    return nullptr;
  }

  uint8_t scratch[kStringScratch];
  Result<InputBytes> input = convert_input_bytes(env, argv[0], scratch, sizeof(scratch));
  if (!input.ok()) {
    throw_addon_error(env, input.take_error());
    return nullptr;
  }
  Result<InitialState> state = convert_initial_state(env, argv[1]);
  if (!state.ok()) {
    input.value().release();
    throw_addon_error(env, state.take_error());
    return nullptr;
  }

  InputBytes& bytes = input.value();
  const uint32_t previous = state.value().present ? state.value().value : 0;
  const uint32_t checksum = crc_update(kind, previous, bytes.data(), bytes.length());
  bytes.release();

  napi_value result;
  status = napi_create_uint32(env, checksum, &result);
  if (status != napi_ok) {
    throw_addon_error(env, AddonError(status, kResultMessage));
    return nullptr;
  }
  return result;
}

}  // namespace

napi_value crc32_callback(napi_env env, napi_callback_info info) {
  return checksum_callback<ChecksumKind::kCrc32>(env, info);
}

napi_value crc32c_callback(napi_env env, napi_callback_info info) {
  return checksum_callback<ChecksumKind::kCrc32c>(env, info);
}

}  // namespace hwcrc
