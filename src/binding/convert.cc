#include "binding/convert.h"

#include "support/alloc.h"

namespace hwcrc {
namespace {

constexpr char kInputTypeMessage[] = "Value is none of these types `Uint8Array`, `string`, ";
constexpr char kOptionalMessage[] = "Value cannot be converted into an optional value";
constexpr char kNumberPrefix[] = "Failed to convert napi value ";
constexpr char kNumberSuffix[] = " into type `unsigned 32-bit integer`";

constexpr size_t length_of(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// One pass by Node-API into a buffer sized exactly for the UTF-8 bytes plus
// the terminator it insists on writing.
uint8_t* copy_string_utf8(napi_env env, napi_value value, size_t* length) {
  size_t utf8_length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &utf8_length) != napi_ok) return nullptr;
  uint8_t* buffer = static_cast<uint8_t*>(allocate_zeroed(utf8_length + 1, 1));
  size_t written = 0;
  if (napi_get_value_string_utf8(env, value, reinterpret_cast<char*>(buffer), utf8_length + 1, &written) != napi_ok) {
    release(buffer);
    return nullptr;
  }
  // The count ends the data, not a NUL: U+0000 inside the string is a byte.
  *length = written <= utf8_length ? written : utf8_length;
  return buffer;
}

// The refusal of a state that is not a number, naming the type it has.
AddonError number_expected_error(napi_status conversion, napi_valuetype type) {
  constexpr size_t prefix = sizeof(kNumberPrefix) - 1;
  constexpr size_t suffix = sizeof(kNumberSuffix) - 1;
  char message[prefix + 16 + suffix];
  Text name = value_type_name(type);
  size_t at = 0;
  for (size_t i = 0; i < prefix; ++i) message[at++] = kNumberPrefix[i];
  for (size_t i = 0; i < name.length; ++i) message[at++] = name.data[i];
  for (size_t i = 0; i < suffix; ++i) message[at++] = kNumberSuffix[i];
  return AddonError(conversion, message, at);
}

}  // namespace

void InputBytes::release_owned() {
  hwcrc::release(owned_);
  owned_ = nullptr;
  data_ = nullptr;
  length_ = 0;
}

Result<InputBytes> convert_other_input(napi_env env, napi_value value, uint8_t* scratch, size_t scratch_size) {
  size_t length = 0;
  napi_valuetype type;
  if (napi_typeof(env, value, &type) == napi_ok && type == napi_string) {
    // First into the caller's scratch buffer, in one pass. Node-API writes
    // whole characters only, and none takes more than 4 bytes, so a copy
    // that leaves 4 bytes or more unused (besides the terminator) is the
    // whole string; otherwise the string is measured and copied again.
    if (scratch_size > kScratchSlack) {
      size_t written = 0;
      if (napi_get_value_string_utf8(env, value, reinterpret_cast<char*>(scratch), scratch_size, &written) != napi_ok) {
        return AddonError(napi_invalid_arg, kInputTypeMessage);
      }
      if (written + kScratchSlack <= scratch_size) return InputBytes::view(scratch, written);
    }
    uint8_t* buffer = copy_string_utf8(env, value, &length);
    if (buffer != nullptr) return InputBytes::owned(buffer, length);
  }
  // Whatever went wrong, the caller sees one error that names what is accepted.
  return AddonError(napi_invalid_arg, kInputTypeMessage);
}

AddonError initial_state_error(napi_env env, napi_value value, napi_status status, napi_valuetype type,
                               napi_status conversion) {
  if (status != napi_ok) return AddonError(status, kOptionalMessage);
  if (type == napi_number) {
    // A number that did not convert: the message names the type it has now.
    status = napi_typeof(env, value, &type);
    if (status != napi_ok) return AddonError(status, "", 0);
  }
  return number_expected_error(conversion, type);
}

Text value_type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return Text{"Undefined", length_of("Undefined")};
    case napi_null: return Text{"Null", length_of("Null")};
    case napi_boolean: return Text{"Boolean", length_of("Boolean")};
    case napi_number: return Text{"Number", length_of("Number")};
    case napi_string: return Text{"String", length_of("String")};
    case napi_symbol: return Text{"Symbol", length_of("Symbol")};
    case napi_object: return Text{"Object", length_of("Object")};
    case napi_function: return Text{"Function", length_of("Function")};
    case napi_external: return Text{"External", length_of("External")};
    default: return Text{"Unknown", length_of("Unknown")};
  }
}

}  // namespace hwcrc
