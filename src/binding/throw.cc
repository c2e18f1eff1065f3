/*
 * Ends an AddonError's journey by making it the exception JavaScript sees. Both functions first
 * move the error into a local, so its message is freed when they return, whichever path they take.
 */
#include "binding/throw.h"

#include "support/fatal.h"

namespace hwcrc {

void throw_addon_error(napi_env env, AddonError&& error) {
  AddonError consumed(static_cast<AddonError&&>(error));
  bool pending = false;
  napi_status status = napi_is_exception_pending(env, &pending);
  if (status != napi_ok) fatal_check_failed("Check exception status failed", status);

  if (pending) {
    // This status reports the pending exception itself, so there is nothing to add.
    if (consumed.status() == napi_pending_exception) return;
    napi_value exception = nullptr;
    // Node-API refuses napi_throw while an exception is pending, so it is cleared before being
    // thrown again.
    status = napi_get_and_clear_last_exception(env, &exception);
    if (status != napi_ok) fatal_check_failed("Get and clear last exception failed", status);
    napi_throw(env, exception);
    return;
  }
  napi_throw(env, addon_error_to_js(env, static_cast<AddonError&&>(consumed)));
}

napi_value addon_error_to_js(napi_env env, AddonError&& error) {
  AddonError consumed(static_cast<AddonError&&>(error));
  Text code_text = status_code_text(consumed.status());
  // Points into the buffer of `consumed`, which must live until the string is created.
  Text message_text = consumed.message();
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value result = nullptr;
  napi_create_string_utf8(env, code_text.data, code_text.length, &code);
  napi_create_string_utf8(env, message_text.data, message_text.length, &message);
  napi_create_error(env, code, message, &result);
  return result;
}

}  // namespace hwcrc
