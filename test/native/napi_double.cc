/*
 * Runs native addon code against in-memory values by defining the C entry points it calls. Tests
 * build Values through the Env factories, and Env::invoke hands them to a callback as a CallInfo.
 * Each entry point turns the napi_env back into its Env and goes through Env::enter, which counts
 * and logs the call and may end it with a planned status, before arguments are checked and Values
 * read or created. The entry points share the Env's pending exception, so a throw changes what
 * later calls return until it is cleared. Faults must be planned with Env::fail before the call
 * they target.
 */
#include "napi_double.h"

#include <math.h>
#include <string.h>

namespace napi_double {

using Kind = Value::Kind;

// A missing name gives nullptr, which a test can tell apart from a property that holds the
// undefined Value.
Value* Value::property(const std::string& name) const {
  for (const auto& [key, v] : properties) {
    if (key == name) return v;
  }
  return nullptr;
}

// Both pointers lack a default initializer, so they are made here before anything can hand them
// out. Each Env has one Value for each, so tests may compare addresses.
Env::Env() {
  undefined_ = make(Kind::kUndefined);
  null_ = make(Kind::kNull);
}

Env::~Env() = default;

// The container holds pointers, so its growth never moves a Value. Nothing is removed either, so
// the returned address, and any handle made from it, stays good until the Env is destroyed.
Value* Env::keep(std::unique_ptr<Value> value) {
  values_.push_back(std::move(value));
  return values_.back().get();
}

Value* Env::make(Kind kind) {
  auto v = std::make_unique<Value>();
  v->kind = kind;
  return keep(std::move(v));
}

Value* Env::boolean(bool b) {
  Value* v = make(Kind::kBoolean);
  v->boolean = b;
  return v;
}

Value* Env::number(double n) {
  Value* v = make(Kind::kNumber);
  v->number = n;
  return v;
}

Value* Env::string(const std::string& utf8) {
  Value* v = make(Kind::kString);
  v->text = utf8;
  return v;
}

Value* Env::array_buffer(std::vector<uint8_t> bytes) {
  Value* v = make(Kind::kArrayBuffer);
  v->bytes = std::move(bytes);
  return v;
}

// The offset counts bytes but the length counts elements, and the caller keeps both within the
// buffer: two 4-byte elements at offset 4 need a store of at least 12 bytes.
Value* Env::typed_array(napi_typedarray_type type, Value* buffer, size_t byte_offset, size_t length) {
  Value* v = make(Kind::kTypedArray);
  v->element_type = type;
  v->buffer = buffer;
  v->byte_offset = byte_offset;
  v->length = length;
  return v;
}

// One element is one byte here, so the byte count doubles as the element count.
Value* Env::uint8_array(const std::vector<uint8_t>& bytes) {
  return typed_array(napi_uint8_array, array_buffer(bytes), 0, bytes.size());
}

// A null code leaves the property out altogether, so property("code") then returns nullptr.
Value* Env::error(Value* code, Value* message) {
  Value* v = make(Kind::kError);
  v->properties.emplace_back("message", message);
  if (code != nullptr) v->properties.emplace_back("code", code);
  return v;
}

// The CallInfo lives on this stack frame, so the callback must not keep its napi_callback_info
// after returning. An exception the callback threw stays pending in the Env for the caller to
// inspect.
napi_value Env::invoke(Value* function, std::vector<Value*> arguments) {
  CallInfo info;
  info.receiver = undefined_;
  info.arguments = std::move(arguments);
  info.data = function->callback_data;
  return function->callback(env(), reinterpret_cast<napi_callback_info>(&info));
}

void Env::fail(Call call, napi_status status, size_t pass, size_t times) {
  faults_.push_back(Fault{call, status, pass, times});
}

// Returns true when the call may go ahead. With fail(c, s, 1, 2), the first call of c uses up the
// pass, the second and third fail with s, and the fourth succeeds.
bool Env::enter(Call call, napi_status* injected) {
  ++calls_[static_cast<size_t>(call)];
  log_.push_back(call);
  // Runs before the loop because the hook may itself call fail(), which can reallocate faults_; a
  // fault added there can already hit this call.
  if (on_call) on_call(call);
  for (Fault& fault : faults_) {
    if (fault.call != call) continue;
    // A waiting fault lets the search go on, so a later fault for the same call may still fire.
    // One that fires returns at once, leaving the pass counts of those after it untouched.
    if (fault.pass > 0) {
      --fault.pass;
      continue;
    }
    // kCount matches no real call, so the entry is retired without erasing it. This test must
    // precede the decrement below, or a fault with two failures left would be retired after one.
    if (fault.times == 1) fault.call = Call::kCount;  // used up
    if (fault.times > 1) --fault.times;
    *injected = fault.status;
    return false;
  }
  return true;
}

// Indexed by the enumerator's value, so the names must stay in the order of Call.
const char* call_name(Call call) {
  static const char* const names[] = {
      "napi_is_typedarray",
      "napi_get_typedarray_info",
      "napi_typeof",
      "napi_get_value_string_utf8",
      "napi_get_value_uint32",
      "napi_is_exception_pending",
      "napi_get_and_clear_last_exception",
      "napi_throw",
      "napi_create_string_utf8",
      "napi_create_error",
      "napi_create_function",
      "napi_set_named_property",
      "napi_get_cb_info",
      "napi_create_uint32",
  };
  return call < Call::kCount ? names[static_cast<size_t>(call)] : "?";
}

namespace {

Env& env_of(napi_env env) { return *reinterpret_cast<Env*>(env); }

// Bytes of the first `limit` bytes of `utf8` that end on a character
// boundary: V8 never writes part of a character.
size_t whole_characters(const std::string& utf8, size_t limit) {
  // Also keeps the loop below from indexing past the end of the text.
  if (limit >= utf8.size()) return utf8.size();
  // n indexes the first byte left out; if that is a continuation byte, the cut splits a character
  // and moves back. For bytes 61 C3 A9 and limit 2, A9 is a continuation and C3 is not, so the
  // result is 1.
  size_t n = limit;
  while (n > 0 && (static_cast<uint8_t>(utf8[n]) & 0xC0) == 0x80) --n;
  return n;
}

// ECMAScript's ToUint32.
uint32_t to_uint32(double d) {
  if (!isfinite(d)) return 0;
  // fmod keeps the sign of its dividend, so negatives need the shift below: -1 becomes 4294967295.
  // The result is whole and under 2^32, which keeps the cast defined.
  double t = fmod(trunc(d), 4294967296.0);
  if (t < 0) t += 4294967296.0;
  return static_cast<uint32_t>(t);
}

}  // namespace
}  // namespace napi_double

using napi_double::Call;
using napi_double::Env;
using napi_double::Value;
using Kind = Value::Kind;

// Every call starts here: an injected failure wins over everything else.
#define DOUBLE_ENTER(call)                                   \
  Env& double_env = napi_double::env_of(env);                \
  {                                                          \
    napi_status injected = napi_ok;                          \
    if (!double_env.enter(call, &injected)) return injected; \
  }
// Node-API's preamble of the calls that may run JavaScript: refused while an
// exception is pending.
#define DOUBLE_PREAMBLE() \
  if (double_env.preamble() && double_env.pending() != nullptr) return napi_pending_exception
// Returns from the enclosing function. Used after DOUBLE_ENTER, so a call refused for its
// arguments is still counted and logged.
#define DOUBLE_CHECK_ARG(arg) \
  if ((arg) == nullptr) return napi_invalid_arg

extern "C" {

napi_status napi_is_typedarray(napi_env env, napi_value value, bool* result) {
  DOUBLE_ENTER(Call::kIsTypedarray);
  DOUBLE_CHECK_ARG(value);
  DOUBLE_CHECK_ARG(result);
  *result = Env::value(value)->kind == Kind::kTypedArray;
  return napi_ok;
}

napi_status napi_get_typedarray_info(napi_env env, napi_value typedarray, napi_typedarray_type* type, size_t* length,
                                     void** data, napi_value* arraybuffer, size_t* byte_offset) {
  DOUBLE_ENTER(Call::kGetTypedarrayInfo);
  DOUBLE_CHECK_ARG(typedarray);
  Value* v = Env::value(typedarray);
  if (v->kind != Kind::kTypedArray) return napi_invalid_arg;
  if (type != nullptr) *type = v->element_type;
  if (length != nullptr) *length = v->length;
  // The offset is already included, so data points at the view's first element and a caller must
  // not add byte_offset again.
  if (data != nullptr) *data = v->buffer->bytes.data() + v->byte_offset;
  if (arraybuffer != nullptr) *arraybuffer = Env::handle(v->buffer);
  if (byte_offset != nullptr) *byte_offset = v->byte_offset;
  return napi_ok;
}

napi_status napi_typeof(napi_env env, napi_value value, napi_valuetype* result) {
  DOUBLE_ENTER(Call::kTypeof);
  DOUBLE_CHECK_ARG(value);
  DOUBLE_CHECK_ARG(result);
  switch (Env::value(value)->kind) {
    case Kind::kUndefined: *result = napi_undefined; break;
    case Kind::kNull: *result = napi_null; break;
    case Kind::kBoolean: *result = napi_boolean; break;
    case Kind::kNumber: *result = napi_number; break;
    case Kind::kString: *result = napi_string; break;
    case Kind::kSymbol: *result = napi_symbol; break;
    case Kind::kFunction: *result = napi_function; break;
    case Kind::kExternal: *result = napi_external; break;
    case Kind::kBigint: *result = napi_bigint; break;
    // Errors, ArrayBuffers, typed arrays and DataViews all report as plain objects.
    default: *result = napi_object; break;
  }
  return napi_ok;
}

napi_status napi_get_value_string_utf8(napi_env env, napi_value value, char* buf, size_t bufsize, size_t* result) {
  DOUBLE_ENTER(Call::kGetValueStringUtf8);
  DOUBLE_CHECK_ARG(value);
  const Value* v = Env::value(value);
  if (v->kind != Kind::kString) return napi_string_expected;
  // A null buffer asks for the length, without the terminator. The override applies only here, so
  // a later copy still reports the bytes it really wrote.
  if (buf == nullptr) {
    DOUBLE_CHECK_ARG(result);
    size_t length = v->text.size();
    double_env.utf8_length_overridden(&length);
    *result = length;
  } else if (bufsize != 0) {
    // One byte is reserved for the terminator. The zero-size check above keeps this subtraction
    // from wrapping round.
    const size_t copied = napi_double::whole_characters(v->text, bufsize - 1);
    memcpy(buf, v->text.data(), copied);
    buf[copied] = '\0';
    if (result != nullptr) *result = copied;
  } else if (result != nullptr) {
    *result = 0;
  }
  return napi_ok;
}

napi_status napi_get_value_uint32(napi_env env, napi_value value, uint32_t* result) {
  DOUBLE_ENTER(Call::kGetValueUint32);
  DOUBLE_CHECK_ARG(value);
  DOUBLE_CHECK_ARG(result);
  const Value* v = Env::value(value);
  // No coercion takes place: a string holding digits is refused.
  if (v->kind != Kind::kNumber) return napi_number_expected;
  *result = napi_double::to_uint32(v->number);
  return napi_ok;
}

napi_status napi_is_exception_pending(napi_env env, bool* result) {
  DOUBLE_ENTER(Call::kIsExceptionPending);
  DOUBLE_CHECK_ARG(result);
  *result = double_env.pending() != nullptr;
  return napi_ok;
}

napi_status napi_get_and_clear_last_exception(napi_env env, napi_value* result) {
  DOUBLE_ENTER(Call::kGetAndClearLastException);
  DOUBLE_CHECK_ARG(result);
  // Read before the state is cleared below. With nothing pending, the caller gets undefined and
  // napi_ok.
  Value* pending = double_env.pending();
  *result = Env::handle(pending != nullptr ? pending : double_env.undefined());
  double_env.set_pending(nullptr);
  return napi_ok;
}

napi_status napi_throw(napi_env env, napi_value error) {
  DOUBLE_ENTER(Call::kThrow);
  // Comes before the argument check, so a null error during a pending exception yields
  // napi_pending_exception.
  DOUBLE_PREAMBLE();
  DOUBLE_CHECK_ARG(error);
  double_env.throw_value(Env::value(error));
  return napi_ok;
}

napi_status napi_create_string_utf8(napi_env env, const char* str, size_t length, napi_value* result) {
  DOUBLE_ENTER(Call::kCreateStringUtf8);
  DOUBLE_CHECK_ARG(result);
  // NAPI_AUTO_LENGTH is the largest size_t, so this covers it too and strlen never sees null. A
  // null str with length 0 makes an empty string.
  if (length > 0) DOUBLE_CHECK_ARG(str);
  if (length == NAPI_AUTO_LENGTH) length = strlen(str);
  // Must follow the strlen step, since the unresolved NAPI_AUTO_LENGTH would exceed the limit.
  if (length > INT32_MAX) return napi_invalid_arg;
  *result = Env::handle(double_env.string(std::string(str != nullptr ? str : "", length)));
  return napi_ok;
}

napi_status napi_create_error(napi_env env, napi_value code, napi_value msg, napi_value* result) {
  DOUBLE_ENTER(Call::kCreateError);
  DOUBLE_CHECK_ARG(msg);
  DOUBLE_CHECK_ARG(result);
  if (Env::value(msg)->kind != Kind::kString) return napi_string_expected;
  if (code != nullptr && Env::value(code)->kind != Kind::kString) return napi_string_expected;
  *result = Env::handle(double_env.error(code != nullptr ? Env::value(code) : nullptr, Env::value(msg)));
  return napi_ok;
}

napi_status napi_create_function(napi_env env, const char* utf8name, size_t length, napi_callback cb, void* data,
                                 napi_value* result) {
  DOUBLE_ENTER(Call::kCreateFunction);
  DOUBLE_PREAMBLE();
  DOUBLE_CHECK_ARG(result);
  DOUBLE_CHECK_ARG(cb);
  Value* f = double_env.make(Kind::kFunction);
  if (utf8name != nullptr) f->text.assign(utf8name, length == NAPI_AUTO_LENGTH ? strlen(utf8name) : length);
  f->callback = cb;
  f->callback_data = data;
  *result = Env::handle(f);
  return napi_ok;
}

napi_status napi_set_named_property(napi_env env, napi_value object, const char* utf8name, napi_value value) {
  DOUBLE_ENTER(Call::kSetNamedProperty);
  DOUBLE_PREAMBLE();
  DOUBLE_CHECK_ARG(object);
  DOUBLE_CHECK_ARG(utf8name);
  DOUBLE_CHECK_ARG(value);
  Value* target = Env::value(object);
  switch (target->kind) {
    case Kind::kObject:
    case Kind::kFunction:
    case Kind::kError: break;
    default: return napi_object_expected;
  }
  // Replacing in place keeps one entry per name, which property() relies on because it returns the
  // first match.
  for (auto& [key, v] : target->properties) {
    if (key == utf8name) {
      v = Env::value(value);
      return napi_ok;
    }
  }
  target->properties.emplace_back(utf8name, Env::value(value));
  return napi_ok;
}

napi_status napi_get_cb_info(napi_env env, napi_callback_info cbinfo, size_t* argc, napi_value* argv,
                             napi_value* this_arg, void** data) {
  DOUBLE_ENTER(Call::kGetCbInfo);
  DOUBLE_CHECK_ARG(cbinfo);
  const auto& info = *reinterpret_cast<const napi_double::CallInfo*>(cbinfo);
  if (argv != nullptr) {
    DOUBLE_CHECK_ARG(argc);
    // On entry *argc is the capacity of argv. With room for 3 and one argument passed, the other
    // two slots become undefined.
    for (size_t i = 0; i < *argc; ++i) {
      argv[i] = Env::handle(i < info.arguments.size() ? info.arguments[i] : double_env.undefined());
    }
  }
  // Written after the loop, which still needs the capacity. It is the number passed, so it may
  // exceed what argv received: room for 1 and three arguments gives 3.
  if (argc != nullptr) *argc = info.arguments.size();
  if (this_arg != nullptr) *this_arg = Env::handle(info.receiver);
  if (data != nullptr) *data = info.data;
  return napi_ok;
}

// A double holds every uint32_t exactly, so the value reads back unchanged through
// napi_get_value_uint32.
napi_status napi_create_uint32(napi_env env, uint32_t value, napi_value* result) {
  DOUBLE_ENTER(Call::kCreateUint32);
  DOUBLE_CHECK_ARG(result);
  *result = Env::handle(double_env.number(value));
  return napi_ok;
}

}  // extern "C"
