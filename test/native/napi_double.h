// A Node-API test double: the Node-API functions the module calls, defined
// here over small fake values, so the binding layer and the module entry run
// without Node.js. Each call behaves as Node.js documents it (including the
// refusal of some calls while an exception is pending), and any call can be
// made to fail with a chosen status.
//
// A test owns one Env; its napi_env handle is the Env's address, and a
// napi_value is the address of a Value the Env owns.
#pragma once

#include <node_api.h>
#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace napi_double {

enum class Call {
  kIsTypedarray,
  kGetTypedarrayInfo,
  kTypeof,
  kGetValueStringUtf8,
  kGetValueUint32,
  kIsExceptionPending,
  kGetAndClearLastException,
  kThrow,
  kCreateStringUtf8,
  kCreateError,
  kCreateFunction,
  kSetNamedProperty,
  kGetCbInfo,
  kCreateUint32,
  kCount,
};

struct Value {
  enum class Kind {
    kUndefined,
    kNull,
    kBoolean,
    kNumber,
    kString,
    kSymbol,
    kObject,
    kFunction,
    kExternal,
    kBigint,
    kTypedArray,
    kDataView,
    kArrayBuffer,
    kError,
  };
  Kind kind = Kind::kUndefined;
  double number = 0;
  bool boolean = false;
  std::string text;  // a string's UTF-8 bytes; a function's name
  // A typed array: its element type, a view of `length` elements of
  // `buffer`'s bytes starting at `byte_offset`.
  napi_typedarray_type element_type = napi_uint8_array;
  Value* buffer = nullptr;
  size_t byte_offset = 0;
  size_t length = 0;
  std::vector<uint8_t> bytes;  // an ArrayBuffer's store
  napi_callback callback = nullptr;
  void* callback_data = nullptr;
  // Own properties of an object, an error or a function, in creation order.
  std::vector<std::pair<std::string, Value*>> properties;

  Value* property(const std::string& name) const;
};

// Arguments and receiver of one call into a native callback.
struct CallInfo {
  Value* receiver = nullptr;
  std::vector<Value*> arguments;
  void* data = nullptr;
};

class Env {
 public:
  Env();
  ~Env();
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  napi_env env() { return reinterpret_cast<napi_env>(this); }
  static napi_value handle(Value* value) { return reinterpret_cast<napi_value>(value); }
  static Value* value(napi_value handle) { return reinterpret_cast<Value*>(handle); }

  Value* undefined() { return undefined_; }
  Value* null() { return null_; }
  Value* boolean(bool b);
  Value* number(double n);
  Value* string(const std::string& utf8);
  Value* make(Value::Kind kind);  // symbols, plain objects, externals, BigInts...
  Value* array_buffer(std::vector<uint8_t> bytes);
  // A typed array of `length` elements over `buffer`, from `byte_offset`.
  Value* typed_array(napi_typedarray_type type, Value* buffer, size_t byte_offset, size_t length);
  Value* uint8_array(const std::vector<uint8_t>& bytes);
  Value* error(Value* code, Value* message);

  // Calls a native callback the way Node.js would, with these arguments.
  napi_value invoke(Value* function, std::vector<Value*> arguments);

  // The next call of `call` after `pass` successful ones fails with `status`,
  // `times` times in a row (0: for ever).
  void fail(Call call, napi_status status, size_t pass = 0, size_t times = 1);
  // How often `call` has been made, failed ones included.
  size_t calls(Call call) const { return calls_[static_cast<size_t>(call)]; }
  // Every call in order.
  const std::vector<Call>& log() const { return log_; }
  // Runs at the start of every call, before any failure is injected.
  std::function<void(Call)> on_call;

  // The JavaScript exception state.
  void set_pending(Value* exception) { pending_ = exception; }
  Value* pending() const { return pending_; }
  // Every value napi_throw made pending, in order.
  const std::vector<Value*>& thrown() const { return thrown_; }

  // Node-API refuses napi_create_function, napi_set_named_property and
  // napi_throw with napi_pending_exception while an exception is pending; off,
  // they go ahead, so a second failure reaches the module's own handling.
  void emulate_preamble(bool on) { preamble_ = on; }
  bool preamble() const { return preamble_; }

  // Makes napi_get_value_string_utf8 report a UTF-8 length other than the
  // string's, as a string that changed between the two calls would.
  void override_utf8_length(size_t length) {
    utf8_length_override_ = true;
    utf8_length_ = length;
  }

  // For the definitions of the Node-API functions.
  bool enter(Call call, napi_status* injected);
  bool utf8_length_overridden(size_t* length) const {
    if (utf8_length_override_) *length = utf8_length_;
    return utf8_length_override_;
  }
  void throw_value(Value* value) {
    pending_ = value;
    thrown_.push_back(value);
  }
  Value* keep(std::unique_ptr<Value> value);

 private:
  struct Fault {
    Call call;
    napi_status status;
    size_t pass;
    size_t times;  // 0: for ever
  };

  std::deque<std::unique_ptr<Value>> values_;
  Value* undefined_;
  Value* null_;
  Value* pending_ = nullptr;
  std::vector<Value*> thrown_;
  std::vector<Fault> faults_;
  size_t calls_[static_cast<size_t>(Call::kCount)] = {};
  std::vector<Call> log_;
  bool preamble_ = true;
  bool utf8_length_override_ = false;
  size_t utf8_length_ = 0;
};

const char* call_name(Call call);

}  // namespace napi_double
