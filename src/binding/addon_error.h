// AddonError: a failure that travels as a value up to the point where Node.js
// called into the module, where it is thrown once. Move-only; it owns its
// message.
#pragma once

#include <node_api.h>
#include <stddef.h>
#include <stdint.h>

#include <new>

namespace hwcrc {

// Statuses above the last one Node-API defines are all stored as this value.
constexpr uint32_t kUnknownStatus = 1024;

uint32_t normalize_status(uint32_t status);

struct Text {
  const char* data;
  size_t length;
};

// The code text of a status ("InvalidArg", "NumberExpected", ...); any value
// above the table's end gives "Unknown".
Text status_code_text(uint32_t status);

class AddonError {
 public:
  // The status is normalised here, so every error carries 0..22 or 1024.
  // The message is copied into memory the error owns; it may be empty.
  AddonError(uint32_t status, const char* message, size_t length);
  AddonError(napi_status status, const char* message, size_t length)
      : AddonError(static_cast<uint32_t>(status), message, length) {}
  template <size_t N>
  AddonError(napi_status status, const char (&message)[N]) : AddonError(status, message, N - 1) {}

  AddonError(AddonError&& other) noexcept;
  AddonError& operator=(AddonError&& other) noexcept;
  AddonError(const AddonError&) = delete;
  AddonError& operator=(const AddonError&) = delete;
  ~AddonError();

  uint32_t status() const { return status_; }
  Text message() const { return Text{message_ != nullptr ? message_ : "", length_}; }

 private:
  uint32_t status_;
  char* message_;
  size_t length_;
};

// Either a value or an AddonError, never both. Without exceptions this is how
// every fallible operation returns.
template <typename T>
class Result {
 public:
  Result(T&& value) : ok_(true) { new (&value_) T(static_cast<T&&>(value)); }
  Result(const T& value) : ok_(true) { new (&value_) T(value); }
  Result(AddonError&& error) : ok_(false) { new (&error_) AddonError(static_cast<AddonError&&>(error)); }
  Result(Result&& other) noexcept : ok_(other.ok_) {
    if (ok_)
      new (&value_) T(static_cast<T&&>(other.value_));
    else
      new (&error_) AddonError(static_cast<AddonError&&>(other.error_));
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&&) = delete;
  ~Result() {
    if (ok_)
      value_.~T();
    else
      error_.~AddonError();
  }

  bool ok() const { return ok_; }
  T& value() { return value_; }
  const T& value() const { return value_; }
  AddonError& error() { return error_; }
  AddonError take_error() { return static_cast<AddonError&&>(error_); }

 private:
  bool ok_;
  union {
    T value_;
    AddonError error_;
  };
};

}  // namespace hwcrc
