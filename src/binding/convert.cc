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

bool view_of_uint8_array(napi_env env, napi_value value, const uint8_t** data, size_t* length) {
  bool is_typed_array = false;
  if (napi_is_typedarray(env, value, &is_typed_array) != napi_ok || !is_typed_array) return false;
  napi_typedarray_type type;
  size_t element_count = 0;
  void* first_element = nullptr;
  napi_value array_buffer;
  size_t byte_offset = 0;
  if (napi_get_typedarray_info(env, value, &type, &element_count, &first_element, &array_buffer, &byte_offset) !=
      napi_ok) {
    return false;
  }
  if (type != napi_uint8_array) return false;
  // Node-API's data pointer already points at the view's first element.
  *data = static_cast<const uint8_t*>(first_element);
  *length = element_count;
  return true;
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

void InputBytes::release() {
  if (owned_ != nullptr) {
    hwcrc::release(owned_);
    owned_ = nullptr;
    data_ = nullptr;
    length_ = 0;
  }
}

Result<InputBytes> convert_input_bytes(napi_env env, napi_value value) {
  const uint8_t* data = nullptr;
  size_t length = 0;
  if (view_of_uint8_array(env, value, &data, &length)) return InputBytes::view(data, length);

  napi_valuetype type;
  if (napi_typeof(env, value, &type) == napi_ok && type == napi_string) {
    uint8_t* buffer = copy_string_utf8(env, value, &length);
    if (buffer != nullptr) return InputBytes::owned(buffer, length);
  }
  // Whatever went wrong, the caller sees one error that names what is accepted.
  return AddonError(napi_invalid_arg, kInputTypeMessage);
}

Result<InitialState> convert_initial_state(napi_env env, napi_value value) {
  napi_valuetype type;
  napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) return AddonError(status, kOptionalMessage);
  if (type == napi_undefined || type == napi_null) return InitialState{false, 0};

  // Only a number reaches the conversion. Some hosts convert any value there
  // and run its valueOf, which can detach the input's buffer while its bytes
  // are still to be read; Node-API refuses every non-number with
  // napi_number_expected, so refusing it here first gives the same error.
  napi_status conversion = napi_number_expected;
  if (type == napi_number) {
    uint32_t number = 0;
    conversion = napi_get_value_uint32(env, value, &number);
    if (conversion == napi_ok) return InitialState{true, number};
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
