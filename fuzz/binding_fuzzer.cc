// The argument conversion and error layer, driven through the Node-API test
// double: random argument values, a random exception already pending, and
// Node-API calls made to fail with random statuses. Whatever happens, a call
// gives the right checksum or throws exactly one error (or keeps the pending
// one), the module entry returns its exports, and no heap block of the
// module's outlives the call.
//
// Two calls are never made to fail: napi_is_exception_pending and
// napi_get_and_clear_last_exception failing during a throw end the process
// by design (the native death tests cover that).
#include <fuzzer/FuzzedDataProvider.h>
#include <math.h>
#include <mimalloc.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "checksum/callbacks.h"
#include "napi_double.h"
#include "oracles.h"

extern "C" napi_value napi_register_module_v1(napi_env env, napi_value exports);

namespace {

using napi_double::Call;
using napi_double::Env;
using napi_double::Value;
using Kind = Value::Kind;

constexpr const char* kInputMessage = hwcrc_test::kInputTypeMessage;

[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "binding fuzzer: %s\n", what.c_str());
  abort();
}

size_t live_blocks() {
  size_t count = 0;
  mi_heap_visit_blocks(
      mi_heap_get_default(), true,
      [](const mi_heap_t*, const mi_heap_area_t*, void* block, size_t, void* arg) {
        if (block != nullptr) ++*static_cast<size_t*>(arg);
        return true;
      },
      &count);
  return count;
}

uint32_t bitwise_crc(bool castagnoli, uint32_t previous, const uint8_t* data, size_t length) {
  return hwcrc_test::bitwise_crc(castagnoli ? hwcrc::ChecksumKind::kCrc32c : hwcrc::ChecksumKind::kCrc32, previous,
                                 data, length);
}

uint32_t to_uint32(double d) {
  if (!isfinite(d)) return 0;
  double t = fmod(trunc(d), 4294967296.0);
  if (t < 0) t += 4294967296.0;
  return static_cast<uint32_t>(t);
}

// What V8 (and the double) writes into a buffer with room for `limit` bytes:
// whole characters only.
size_t whole_characters(const std::string& utf8, size_t limit) {
  if (limit >= utf8.size()) return utf8.size();
  size_t n = limit;
  while (n > 0 && (static_cast<uint8_t>(utf8[n]) & 0xC0) == 0x80) --n;
  return n;
}

const char* type_name(Kind kind) {
  switch (kind) {
    case Kind::kBoolean: return "Boolean";
    case Kind::kString: return "String";
    case Kind::kSymbol: return "Symbol";
    case Kind::kFunction: return "Function";
    case Kind::kExternal: return "External";
    case Kind::kBigint: return "Unknown";
    default: return "Object";
  }
}

bool is_code_text(const std::string& code) {
  if (code == "Unknown") return true;
  for (const char* known : hwcrc_test::kStatusCodeTexts) {
    if (code == known) return true;
  }
  return false;
}

Value* make_value(FuzzedDataProvider& in, Env& env) {
  static const size_t kElementSize[] = {1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 8};
  static const double kNumbers[] = {0.0,          -0.0, 1.9,      -1.9,      -1.0,  4294967295.0,
                                    4294967296.0, NAN,  INFINITY, -INFINITY, 1e300, 9007199254740993.0,
                                    -2147483648.0};
  switch (in.ConsumeIntegralInRange<int>(0, 14)) {
    case 0: return env.undefined();
    case 1: return env.null();
    case 2: return env.boolean(in.ConsumeBool());
    case 3: {
      if (in.ConsumeBool()) return env.number(in.PickValueInArray(kNumbers));
      const uint64_t bits = in.ConsumeIntegral<uint64_t>();
      double d;
      memcpy(&d, &bits, sizeof(d));
      return env.number(d);
    }
    case 4:
    case 5: return env.string(in.ConsumeRandomLengthString(2048));
    case 6: return env.make(Kind::kSymbol);
    case 7: return env.make(Kind::kObject);
    case 8: return env.make(Kind::kFunction);
    case 9: return env.make(Kind::kExternal);
    case 10: return env.make(Kind::kBigint);
    case 11: return env.make(in.ConsumeBool() ? Kind::kDataView : Kind::kArrayBuffer);
    default: {
      // A typed array; mostly of bytes. Its buffer ends where the view does,
      // so reading past the view is reading past the allocation.
      const auto type = static_cast<napi_typedarray_type>(in.ConsumeBool() ? napi_uint8_array
                                                                           : in.ConsumeIntegralInRange<int>(0, 10));
      const size_t width = kElementSize[type];
      const size_t offset = in.ConsumeIntegralInRange<size_t>(0, 64) * width;
      const size_t count = in.ConsumeIntegralInRange<size_t>(0, in.ConsumeBool() ? 64 : 70000);
      std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(offset + count * width);
      bytes.resize(offset + count * width, 0x5A);
      return env.typed_array(type, env.array_buffer(std::move(bytes)), offset, count);
    }
  }
}

// The faults of one input: at most one per Node-API call, so whether a fault
// fired can be read off the call counts afterwards.
struct Faults {
  struct Fault {
    Call call;
    size_t pass;
  };
  std::vector<Fault> list;

  void install(FuzzedDataProvider& in, Env& env) {
    static const Call kFaultable[] = {Call::kIsTypedarray,       Call::kGetTypedarrayInfo, Call::kTypeof,
                                      Call::kGetValueStringUtf8, Call::kGetValueUint32,    Call::kThrow,
                                      Call::kCreateStringUtf8,   Call::kCreateError,       Call::kCreateFunction,
                                      Call::kSetNamedProperty,   Call::kGetCbInfo,         Call::kCreateUint32};
    // Statuses past the last one this header names stand for those of newer
    // Node.js versions; 31 is as far as the enumeration's range goes.
    static const napi_status kStatuses[] = {napi_invalid_arg,
                                            napi_object_expected,
                                            napi_string_expected,
                                            napi_number_expected,
                                            napi_generic_failure,
                                            napi_pending_exception,
                                            napi_cancelled,
                                            napi_closing,
                                            napi_would_deadlock,
                                            static_cast<napi_status>(22),
                                            static_cast<napi_status>(23),
                                            static_cast<napi_status>(31)};
    const int count = in.ConsumeIntegralInRange<int>(0, 7) < 4 ? 0 : in.ConsumeIntegralInRange<int>(1, 3);
    for (int i = 0; i < count; ++i) {
      const Call call = in.PickValueInArray(kFaultable);
      const napi_status status = in.PickValueInArray(kStatuses);
      const size_t pass = in.ConsumeIntegralInRange<size_t>(0, 3);
      const size_t times = in.ConsumeIntegralInRange<size_t>(0, 2);
      if (has(call)) continue;
      env.fail(call, status, pass, times);
      list.push_back(Fault{call, pass});
    }
  }
  bool has(Call call) const {
    for (const Fault& f : list) {
      if (f.call == call) return true;
    }
    return false;
  }
  bool fired(const Env& env, Call call) const {
    for (const Fault& f : list) {
      if (f.call == call && env.calls(call) > f.pass) return true;
    }
    return false;
  }
  bool any_fired(const Env& env) const {
    for (const Fault& f : list) {
      if (env.calls(f.call) > f.pass) return true;
    }
    return false;
  }
};

std::string text_of(const Value* v, const char* property) {
  const Value* p = v == nullptr ? nullptr : v->property(property);
  if (p == nullptr || p->kind != Kind::kString) return "<none>";
  return p->text;
}

// After a failure with no exception pending before: one new Error, pending,
// unless a fault stopped the error from being made or thrown.
void check_thrown(const Env& env, const Faults& faults, size_t thrown_before) {
  const size_t thrown = env.thrown().size() - thrown_before;
  if (thrown == 0) {
    if (!faults.fired(env, Call::kThrow) && !faults.fired(env, Call::kCreateError) &&
        !faults.fired(env, Call::kCreateStringUtf8)) {
      fail("a failure threw nothing, though every call of the throw succeeded");
    }
    return;
  }
  if (thrown != 1) fail("one callback threw " + std::to_string(thrown) + " times");
  const Value* error = env.pending();
  if (error == nullptr || error != env.thrown().back()) fail("the thrown error is not the pending one");
  if (error->kind != Kind::kError) fail("something other than an Error was thrown");
  const Value* code = error->property("code");
  if (code != nullptr && !is_code_text(code->text)) fail("unknown code text " + code->text);
  if (code == nullptr && !faults.fired(env, Call::kCreateStringUtf8)) fail("an Error without a code");
}

void run_call(FuzzedDataProvider& in, Env& env, const Faults& faults, Value* pending_before) {
  const bool castagnoli = in.ConsumeBool();
  Value* function = env.make(Kind::kFunction);
  function->callback = castagnoli ? hwcrc::crc32c_callback : hwcrc::crc32_callback;
  std::vector<Value*> args;
  const int argc = in.ConsumeIntegralInRange<int>(0, 3);
  for (int i = 0; i < argc; ++i) args.push_back(make_value(in, env));
  Value* input = argc > 0 ? args[0] : env.undefined();
  Value* state = argc > 1 ? args[1] : env.undefined();
  // Now and then the string's UTF-8 length is reported wrong, as if the
  // string changed between the two reads.
  size_t reported = 0;
  const bool override_length = input->kind == Kind::kString && in.ConsumeIntegralInRange<int>(0, 7) == 0;
  if (override_length) {
    reported = in.ConsumeIntegralInRange<size_t>(0, 2 * input->text.size() + 8);
    env.override_utf8_length(reported);
  }

  // The model.
  bool want_ok = true;
  std::string want_code, want_message;
  std::vector<uint8_t> bytes;
  if (input->kind == Kind::kTypedArray && input->element_type == napi_uint8_array) {
    const uint8_t* start = input->buffer->bytes.data() + input->byte_offset;
    bytes.assign(start, start + input->length);
  } else if (input->kind == Kind::kString) {
    // A string whose UTF-8 form fits the callback's 4 KiB scratch buffer with
    // 5 bytes to spare is read in one pass, never measured: a wrong measure
    // cannot reach it. Only a longer one is measured and then copied.
    const bool one_pass = input->text.size() + 5 <= 4096;
    const size_t n = whole_characters(input->text, override_length && !one_pass ? reported : input->text.size());
    bytes.assign(input->text.begin(), input->text.begin() + static_cast<ptrdiff_t>(n));
  } else {
    want_ok = false;
    want_code = "InvalidArg";
    want_message = kInputMessage;
  }
  uint32_t previous = 0;
  if (want_ok) {
    if (state->kind == Kind::kNumber) {
      previous = to_uint32(state->number);
    } else if (state->kind != Kind::kUndefined && state->kind != Kind::kNull) {
      want_ok = false;
      want_code = "NumberExpected";
      want_message =
          std::string(hwcrc_test::kNumberMessagePrefix) + type_name(state->kind) + hwcrc_test::kNumberMessageSuffix;
    }
  }
  const uint32_t want = bitwise_crc(castagnoli, previous, bytes.data(), bytes.size());

  const size_t thrown_before = env.thrown().size();
  napi_value result = env.invoke(function, args);
  const bool faulted = faults.any_fired(env);

  if (result != nullptr) {
    const Value* number = Env::value(result);
    if (number->kind != Kind::kNumber) fail("the result is not a number");
    if (!want_ok) fail("a call that must fail returned " + std::to_string(number->number));
    if (number->number != want)
      fail("wrong checksum " + std::to_string(number->number) + ", want " + std::to_string(want));
    if (env.thrown().size() != thrown_before) fail("a call that returned a checksum also threw");
    if (env.pending() != pending_before) fail("a successful call changed the pending exception");
    return;
  }
  if (want_ok && !faulted) fail("a valid call failed with no Node-API failure: " + text_of(env.pending(), "message"));
  if (!want_ok && !faulted && env.calls(Call::kGetValueUint32) != 0 && want_code == "InvalidArg") {
    fail("the second argument was examined after the first was refused");
  }
  if (pending_before != nullptr) {
    // The first exception wins; only a failing re-throw can lose it.
    if (env.pending() != pending_before && !(env.pending() == nullptr && faults.fired(env, Call::kThrow))) {
      fail("the exception pending before the call was replaced");
    }
    return;
  }
  check_thrown(env, faults, thrown_before);
  if (!faulted) {
    if (text_of(env.pending(), "code") != want_code)
      fail("code " + text_of(env.pending(), "code") + ", want " + want_code);
    if (text_of(env.pending(), "message") != want_message) fail("message " + text_of(env.pending(), "message"));
  }
}

void run_entry(Env& env, const Faults& faults, Value* pending_before) {
  Value* exports = env.make(Kind::kObject);
  const size_t thrown_before = env.thrown().size();
  if (napi_register_module_v1(env.env(), Env::handle(exports)) != Env::handle(exports)) {
    fail("the entry did not return its exports");
  }
  // Whatever was set is crc32 and then crc32c, each a function named for its key.
  static const char* const kNames[] = {"crc32", "crc32c"};
  size_t next = 0;
  for (const auto& [key, value] : exports->properties) {
    while (next < 2 && key != kNames[next]) ++next;
    if (next == 2) fail("unexpected or misordered export " + key);
    if (value->kind != Kind::kFunction || value->text != key) fail("export " + key + " is not its function");
    ++next;
  }
  const bool complete = exports->properties.size() == 2;
  if (pending_before != nullptr) {
    // The first exception wins. Only a failing re-throw can lose it, and then
    // a later failure is thrown in its place.
    if (env.pending() != pending_before && !faults.fired(env, Call::kThrow)) {
      fail("the entry replaced the exception pending before it");
    }
    return;
  }
  if (complete) {
    if (env.thrown().size() != thrown_before) fail("a complete initialisation threw");
    return;
  }
  if (!faults.any_fired(env)) fail("exports missing with no Node-API failure");
  // The first failure is thrown; a second finds it pending and throws it again.
  const size_t thrown = env.thrown().size() - thrown_before;
  if (thrown == 0) {
    if (!faults.fired(env, Call::kThrow) && !faults.fired(env, Call::kCreateError) &&
        !faults.fired(env, Call::kCreateStringUtf8)) {
      fail("a failed initialisation threw nothing");
    }
    return;
  }
  const Value* first = env.thrown()[thrown_before];
  for (size_t i = thrown_before; i < env.thrown().size(); ++i) {
    if (env.thrown()[i] != first) fail("a second failure replaced the first");
  }
  const std::string message = text_of(first, "message");
  if (message.rfind("Failed to register ", 0) != 0 && !faults.fired(env, Call::kCreateStringUtf8)) {
    fail("entry failure message: " + message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const size_t blocks_before = live_blocks();
  {
    Env env;
    const bool entry = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    env.emulate_preamble(in.ConsumeBool());
    Value* pending_before = nullptr;
    if (in.ConsumeIntegralInRange<int>(0, 4) == 0) {
      pending_before = in.ConsumeBool() ? env.error(env.string("Pre"), env.string("pending")) : env.number(42);
      env.set_pending(pending_before);
    }
    Faults faults;
    faults.install(in, env);
    if (entry)
      run_entry(env, faults, pending_before);
    else
      run_call(in, env, faults, pending_before);
  }
  const size_t blocks_after = live_blocks();
  if (blocks_after != blocks_before) {
    fail("heap blocks leaked: " + std::to_string(blocks_before) + " before, " + std::to_string(blocks_after) +
         " after");
  }
  return 0;
}
