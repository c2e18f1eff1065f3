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
  void release();

 private:
  InputBytes(const uint8_t* data, size_t length, uint8_t* owned) : data_(data), length_(length), owned_(owned) {}

  const uint8_t* data_;
  size_t length_;
  uint8_t* owned_;
};

// Absent (undefined, null or missing) or a 32-bit value.
struct InitialState {
  bool present;
  uint32_t value;
};

Result<InputBytes> convert_input_bytes(napi_env env, napi_value value);
Result<InitialState> convert_initial_state(napi_env env, napi_value value);

// The name messages use for a napi_typeof result.
Text value_type_name(napi_valuetype type);

}  // namespace hwcrc
