// Turning the two JavaScript arguments into what the checksum needs. None of
// the Node-API calls made here runs JavaScript, so a borrowed view stays valid
// until the callback returns.
#pragma once

#include <node_api.h>
#include <stddef.h>
#include <stdint.h>

#include "binding/addon_error.h"

namespace hwcrc {

// The bytes to checksum: a view borrowed from a Uint8Array, or a buffer owned
// by the call that holds a string's UTF-8 bytes.
class InputBytes {
 public:
  static InputBytes view(const uint8_t* data, size_t length) { return InputBytes(data, length, nullptr); }
  // Takes ownership of `buffer`, of which the first `length` bytes are input.
  static InputBytes owned(uint8_t* buffer, size_t length) { return InputBytes(buffer, length, buffer); }

  InputBytes(InputBytes&& other) noexcept : data_(other.data_), length_(other.length_), owned_(other.owned_) {
    other.owned_ = nullptr;
  }
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  InputBytes& operator=(InputBytes&&) = delete;
  ~InputBytes() { release(); }

  const uint8_t* data() const { return data_; }
  size_t length() const { return length_; }
  bool is_owned() const { return owned_ != nullptr; }

  // Frees a string copy at once; a view has nothing to free. Afterwards the
  // input is empty.
  void release() {
    if (owned_ != nullptr) release_owned();
  }

 private:
  InputBytes(const uint8_t* data, size_t length, uint8_t* owned) : data_(data), length_(length), owned_(owned) {}
  void release_owned();

  const uint8_t* data_;
  size_t length_;
  uint8_t* owned_;
};

// Absent (undefined, null or missing) or a 32-bit value.
struct InitialState {
  bool present;
  uint32_t value;
};

// The common cases, a Uint8Array and an absent or numeric state, are inline
// here, so a call pays for the Node-API calls alone; everything else, and
// every refusal, is out of line in convert.cc.

// What a string's copy into a scratch buffer must leave unused to be known
// whole: the terminator and the largest character, 4 bytes.
constexpr size_t kScratchSlack = 5;

// A string, or a refusal, for a value that is not a Uint8Array. A string
// whose UTF-8 form fits `scratch` (with kScratchSlack to spare) is copied
// there and viewed; a longer one is copied into a buffer the input owns.
Result<InputBytes> convert_other_input(napi_env env, napi_value value, uint8_t* scratch, size_t scratch_size);
// The refusal of a state: napi_typeof failed with `status`, or typed it as
// `type`, for which napi_get_value_uint32 gave `conversion` (a non-number is
// refused with napi_number_expected before any conversion runs).
AddonError initial_state_error(napi_env env, napi_value value, napi_status status, napi_valuetype type,
                               napi_status conversion);

inline Result<InputBytes> convert_input_bytes(napi_env env, napi_value value, uint8_t* scratch, size_t scratch_size) {
  bool is_typed_array = false;
  if (napi_is_typedarray(env, value, &is_typed_array) == napi_ok && is_typed_array) {
    napi_typedarray_type type;
    size_t element_count = 0;
    void* first_element = nullptr;
    napi_value array_buffer;
    size_t byte_offset = 0;
    if (napi_get_typedarray_info(env, value, &type, &element_count, &first_element, &array_buffer, &byte_offset) ==
            napi_ok &&
        type == napi_uint8_array) {
      // Node-API's data pointer already points at the view's first element.
      return InputBytes::view(static_cast<const uint8_t*>(first_element), element_count);
    }
  }
  return convert_other_input(env, value, scratch, scratch_size);
}

// The same with no scratch buffer: a string is always copied into a buffer
// the input owns.
inline Result<InputBytes> convert_input_bytes(napi_env env, napi_value value) {
  return convert_input_bytes(env, value, nullptr, 0);
}

inline Result<InitialState> convert_initial_state(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  const napi_status status = napi_typeof(env, value, &type);
  napi_status conversion = napi_number_expected;
  if (status == napi_ok) {
    if (type == napi_undefined || type == napi_null) return InitialState{false, 0};
    // Only a number reaches the conversion. Some hosts convert any value
    // there and run its valueOf, which can detach the input's buffer while
    // its bytes are still to be read; Node-API refuses every non-number with
    // napi_number_expected, so refusing it first gives the same error.
    if (type == napi_number) {
      uint32_t number = 0;
      conversion = napi_get_value_uint32(env, value, &number);
      if (conversion == napi_ok) return InitialState{true, number};
    }
  }
  return initial_state_error(env, value, status, type, conversion);
}

// The name messages use for a napi_typeof result.
Text value_type_name(napi_valuetype type);

}  // namespace hwcrc
