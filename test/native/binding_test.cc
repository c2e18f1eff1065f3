// The binding layer and the module entry against the Node-API test double:
// conversions, errors and their texts, the throw, the callbacks and the
// registration, with Node-API calls made to fail one at a time. Heap blocks
// are counted through mimalloc, which only the module uses here, to show that
// string copies and messages are freed on every path.
#include <gtest/gtest.h>
#include <mimalloc.h>
#include <signal.h>
#include <stdint.h>

#include <limits>
#include <string>
#include <vector>

#include "binding/addon_error.h"
#include "binding/convert.h"
#include "binding/throw.h"
#include "module/registry.h"
#include "napi_double.h"
#include "oracles.h"
#include "support/alloc.h"

// Declared by hand so that the tests can call the module's entry directly, without loading a
// library. The C linkage has to match the definition, or the name does not resolve at link time.
extern "C" napi_value napi_register_module_v1(napi_env env, napi_value exports);

namespace {

using napi_double::Call;
using napi_double::Env;
using napi_double::Value;
using Kind = Value::Kind;

using hwcrc_test::kOptionalMessage;
constexpr const char* kInputMessage = hwcrc_test::kInputTypeMessage;

// Joins the oracle's prefix and suffix around a type name, so the expected text does not come from
// the code under test. The state tests pass names such as "Boolean" or "Number".
std::string number_message(const char* type) {
  return std::string(hwcrc_test::kNumberMessagePrefix) + type + hwcrc_test::kNumberMessageSuffix;
}

// Copies by length and does not look for a terminator, so a text with a NUL inside is compared
// whole.
std::string str(hwcrc::Text t) { return std::string(t.data, t.length); }

// Counts the blocks now allocated in the calling thread's default mimalloc heap. A difference
// between two counts is what the tests use: equal counts before and after mean that whatever was
// allocated in between has been freed. Blocks in another thread's heap would not show up here.
size_t live_blocks() {
  size_t count = 0;
  mi_heap_visit_blocks(
      mi_heap_get_default(), true,
      [](const mi_heap_t*, const mi_heap_area_t*, void* block, size_t, void* arg) {
        // The visitor is also called for a heap area itself, with a null block; counting those
        // calls would make the result depend on how mimalloc lays out its areas.
        if (block != nullptr) ++*static_cast<size_t*>(arg);
        // True keeps the walk going; false would end it at the first visit and leave the count
        // short.
        return true;
      },
      &count);
  return count;
}

// Takes a copy, so the comparison works alike for a view into a typed array, a view into a scratch
// buffer and an owned heap block, and the copy stays valid after the input is released.
std::vector<uint8_t> bytes_of(const hwcrc::InputBytes& input) {
  return std::vector<uint8_t>(input.data(), input.data() + input.length());
}

// Fixture that brackets a test body with two block counts. TearDown runs after the body's locals
// are destroyed, so results still held at the end of a test are already gone when the second count
// is taken. The tests can also create further Env objects of their own; their module allocations
// fall under the same check.
class BindingTest : public testing::Test {
 protected:
  void SetUp() override { blocks_at_start_ = live_blocks(); }
  // Whatever a test did, the module's heap is back where it was.
  void TearDown() override { EXPECT_EQ(live_blocks(), blocks_at_start_) << "heap blocks leaked"; }

  napi_env e() { return env_.env(); }
  // Turns the double's Value pointer into the opaque handle the module takes; Env::value goes the
  // other way for results.
  static napi_value h(Value* v) { return Env::handle(v); }

  // The pending exception's message and code, "" when it has none.
  std::string pending_message() const { return text_property(env_.pending(), "message"); }
  std::string pending_code() const { return text_property(env_.pending(), "code"); }
  // A null value or a missing property gives a placeholder text in angle brackets instead of a
  // null dereference, so a failed comparison prints which of the two was absent. The tests can
  // therefore compare texts without first asserting that an exception is pending.
  static std::string text_property(const Value* v, const char* name) {
    if (v == nullptr) return "<nothing pending>";
    const Value* p = v->property(name);
    return p == nullptr ? "<no " + std::string(name) + ">" : p->text;
  }

  // Shared by the whole test body, so call counts and scheduled failures add up across its steps.
  // Loops that need a clean count per case build a local Env instead.
  Env env_;
  size_t blocks_at_start_ = 0;
};

// ---- convert_input_bytes -------------------------------------------------

TEST_F(BindingTest, Uint8ArrayIsAViewOfItsOwnBytes) {
  // The view covers bytes 3 to 7 of ten. Starting past byte 0 shows that the view's own offset is
  // honoured: code that used the start of the underlying buffer would pass with offset 0 and fail
  // here.
  Value* buffer = env_.array_buffer({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  Value* sub = env_.typed_array(napi_uint8_array, buffer, 3, 5);
  auto input = hwcrc::convert_input_bytes(e(), h(sub));
  ASSERT_TRUE(input.ok());
  EXPECT_FALSE(input.value().is_owned());
  EXPECT_EQ(input.value().data(), buffer->bytes.data() + 3) << "read in place, from the first element";
  EXPECT_EQ(input.value().length(), 5u);

  // Offset 10 is one past the last byte, which is legal for a view of length 0. It has to convert
  // to an empty input, not to an error.
  auto empty = hwcrc::convert_input_bytes(e(), h(env_.typed_array(napi_uint8_array, buffer, 10, 0)));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value().length(), 0u);
}

TEST_F(BindingTest, StringsBecomeTheirUtf8Bytes) {
  // One case per UTF-8 width from one to three bytes, plus the empty string and an embedded NUL.
  // The NUL case gives its length of 3 explicitly, since building a std::string from the bare
  // literal would stop after "a".
  struct Case {
    std::string text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"", {}},
      {"123456789", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}},
      {"\xC3\xA9", {0xC3, 0xA9}},
      {"\xE2\x82\xAC", {0xE2, 0x82, 0xAC}},
      {std::string("a\0b", 3), {0x61, 0x00, 0x62}},
  };
  for (const Case& c : cases) {
    auto input = hwcrc::convert_input_bytes(e(), h(env_.string(c.text)));
    ASSERT_TRUE(input.ok());
    EXPECT_TRUE(input.value().is_owned());
    EXPECT_EQ(bytes_of(input.value()), c.bytes);
    // An explicit release frees the copy early and leaves an empty input behind. The result is
    // still destroyed at the end of the loop body, so a released input must withstand that as
    // well; the fixture's count shows that the block went back.
    input.value().release();
    EXPECT_EQ(input.value().length(), 0u);
  }
}

// Needed ahead of its definition because the scratch failure test below already uses it.
void expect_input_error(hwcrc::Result<hwcrc::InputBytes>&& input, const std::string& what);

// With a scratch buffer, a string whose UTF-8 form leaves kScratchSlack
// bytes of it unused is viewed there, copied by one call; a longer one, or
// one that may have been cut at a character, is measured and copied into a
// buffer of its own. Either way the bytes are the whole string's.
TEST_F(BindingTest, StringsFitTheScratchBufferOrAreCopied) {
  constexpr size_t kScratch = 16;
  // Ties the table to the constant: with a slack of 5, 16 - 5 = 11. If the slack changes, this
  // stops the build, where the table would otherwise quietly move off the boundary it is meant to
  // probe.
  static_assert(kScratch - hwcrc::kScratchSlack == 11, "the cases below sit at 11 bytes");
  // Why 11 is the limit: if one of the 16 bytes goes to a terminator and a four-byte character
  // that did not fit leaves up to three more unused, a cut copy still fills at least 12 bytes. So
  // 11 or fewer means nothing was lost. The last case has 14 plain bytes and then a four-byte
  // character, 18 in all: the copy would stop at 14, which is above 11, so the string must be
  // measured and copied again.
  struct Case {
    std::string text;
    bool in_scratch;
  } cases[] = {
      {"", true},
      {"abc", true},
      {std::string("a\0b", 3), true},
      {"0123456789a", true},                      // 11 bytes: the most that is viewed
      {"0123456789ab", false},                    // 12
      {"012345678\xC3\xA9", true},                // 11, ending in a two-byte character
      {"0123456789\xC3\xA9", false},              // 12
      {"01234567\xE2\x82\xAC", true},             // 11, a three-byte character last
      {"0123456\xF0\x9D\x84\x9E", true},          // 11, a four-byte character last
      {"01234567\xF0\x9D\x84\x9E", false},        // 12
      {"0123456789abcdefghij", false},            // longer than the buffer
      {"0123456789abcd\xF0\x9D\x84\x9E", false},  // cut inside the buffer's last bytes
  };
  for (const Case& c : cases) {
    // Declared before the input, and so destroyed after it, because the input may be a view into
    // this array.
    uint8_t scratch[kScratch];
    auto input = hwcrc::convert_input_bytes(e(), h(env_.string(c.text)), scratch, sizeof(scratch));
    ASSERT_TRUE(input.ok()) << c.text;
    // Comparing addresses tells where the bytes live, which the contents alone cannot show.
    // Ownership has to be the exact opposite: a view of the stack array must not be freed, and a
    // heap copy must be.
    EXPECT_EQ(input.value().data() == scratch, c.in_scratch) << c.text;
    EXPECT_EQ(input.value().is_owned(), !c.in_scratch) << c.text;
    EXPECT_EQ(bytes_of(input.value()), std::vector<uint8_t>(c.text.begin(), c.text.end())) << c.text;
  }
}

// A failed copy into the scratch buffer is the one input error too, with no
// second attempt.
TEST_F(BindingTest, ScratchCopyFailureGivesTheInputError) {
  for (napi_status status : {napi_generic_failure, napi_pending_exception}) {
    Env env;
    // The last argument is how many calls of that kind succeed before the failure, so 0 hits the
    // very first read, the one into the scratch buffer.
    env.fail(Call::kGetValueStringUtf8, status, 0);
    uint8_t scratch[64];
    expect_input_error(
        hwcrc::convert_input_bytes(env.env(), Env::handle(env.string("some text")), scratch, sizeof(scratch)),
        "scratch copy");
    // Conversion hands its error back as a value and throws nothing; turning it into a JavaScript
    // exception is left to throw_addon_error.
    EXPECT_EQ(env.pending(), nullptr);
  }
}

// Node-API reports a length, then writes at most that many bytes, whole
// characters only; the input is what it wrote, never past the buffer.
TEST_F(BindingTest, StringCopyTakesWhatNodeApiWrote) {
  // The reported length sets the room for the copy, but the bytes written set the input's length.
  // "abc" reported as 10 must give 3 bytes, not 10 with a tail that was not written. "a" and a
  // two-byte character reported as 2 leave one byte after the "a", too little for the character,
  // so the input is "a".
  struct Case {
    std::string text;
    size_t reported_length;
    std::string expected;
  } cases[] = {
      {"abcdef", 3, "abc"},
      {"abc", 10, "abc"},
      {"a\xC3\xA9", 2, "a"},  // the two-byte character does not fit
      {"abc", 0, ""},
  };
  for (const Case& c : cases) {
    Env env;
    // Makes the length query disagree with the string itself. No scratch buffer is passed below,
    // so the conversion goes by way of that query.
    env.override_utf8_length(c.reported_length);
    auto input = hwcrc::convert_input_bytes(env.env(), Env::handle(env.string(c.text)));
    ASSERT_TRUE(input.ok());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(input.value().data()), input.value().length()), c.expected)
        << c.text << " reported as " << c.reported_length;
  }
}

// An ASSERT needs a function returning void, and its failure leaves just this helper: the caller's
// loop goes on to its next case, and error() is not called on a result that holds a value. Status
// 1 is napi_invalid_arg, whatever the cause of the refusal was.
void expect_input_error(hwcrc::Result<hwcrc::InputBytes>&& input, const std::string& what) {
  ASSERT_FALSE(input.ok()) << what;
  const hwcrc::AddonError& error = input.error();
  EXPECT_EQ(error.status(), 1u) << what;
  EXPECT_EQ(str(hwcrc::status_code_text(error.status())), "InvalidArg") << what;
  EXPECT_EQ(str(error.message()), kInputMessage) << what;
}

TEST_F(BindingTest, InputOfAnyOtherTypeIsRefusedWithOneError) {
  // Eight bytes hold a whole number of elements of the types below, from eight of one byte down to
  // one of eight bytes. The views are well formed, so what gets them refused is their type and not
  // their size or alignment.
  Value* buffer = env_.array_buffer({1, 2, 3, 4, 5, 6, 7, 8});
  const std::pair<const char*, Value*> refused[] = {
      {"Uint8ClampedArray", env_.typed_array(napi_uint8_clamped_array, buffer, 0, 8)},
      {"Int8Array", env_.typed_array(napi_int8_array, buffer, 0, 8)},
      {"Uint16Array", env_.typed_array(napi_uint16_array, buffer, 0, 4)},
      {"Int16Array", env_.typed_array(napi_int16_array, buffer, 0, 4)},
      {"Int32Array", env_.typed_array(napi_int32_array, buffer, 0, 2)},
      {"Uint32Array", env_.typed_array(napi_uint32_array, buffer, 0, 2)},
      {"Float32Array", env_.typed_array(napi_float32_array, buffer, 0, 2)},
      {"BigInt64Array", env_.typed_array(napi_bigint64_array, buffer, 0, 1)},
      {"Float64Array", env_.typed_array(napi_float64_array, buffer, 0, 1)},
      {"BigUint64Array", env_.typed_array(napi_biguint64_array, buffer, 0, 1)},
      {"DataView", env_.make(Kind::kDataView)},
      {"ArrayBuffer", buffer},
      {"String object", env_.make(Kind::kObject)},
      {"number", env_.number(1)},
      {"boolean", env_.boolean(true)},
      {"null", env_.null()},
      {"undefined", env_.undefined()},
      {"symbol", env_.make(Kind::kSymbol)},
      {"bigint", env_.make(Kind::kBigint)},
      {"function", env_.make(Kind::kFunction)},
      {"external", env_.make(Kind::kExternal)},
  };
  for (const auto& [what, value] : refused) expect_input_error(hwcrc::convert_input_bytes(e(), h(value)), what);
}

// A failing Node-API call anywhere in either attempt gives the same error,
// carrying nothing of the call's own status.
TEST_F(BindingTest, InputNodeApiFailuresGiveTheSameError) {
  // The pass number picks the step: the string length and the string copy are the same Node-API
  // function, so 0 fails the measuring call and 1 the copying call. When is_typedarray fails on a
  // Uint8Array, the string attempt is still made, and it fails too because the value is no string.
  struct Case {
    const char* what;
    bool string;
    Call call;
    size_t pass;
  } cases[] = {
      {"is_typedarray on a Uint8Array", false, Call::kIsTypedarray, 0},
      {"get_typedarray_info", false, Call::kGetTypedarrayInfo, 0},
      {"typeof on a string", true, Call::kTypeof, 0},
      {"string length", true, Call::kGetValueStringUtf8, 0},
      {"string copy", true, Call::kGetValueStringUtf8, 1},
  };
  for (const Case& c : cases) {
    // 29: no status Node-API has named yet, but inside the enum's range.
    for (napi_status status : {napi_generic_failure, napi_pending_exception, static_cast<napi_status>(29)}) {
      // A new Env for each status, so that the calls already counted and a failure already used up
      // do not shift the next run.
      Env env;
      Value* value = c.string ? env.string("some text") : env.uint8_array({1, 2, 3});
      env.fail(c.call, status, c.pass);
      expect_input_error(hwcrc::convert_input_bytes(env.env(), Env::handle(value)), c.what);
      EXPECT_EQ(env.pending(), nullptr) << c.what;
    }
  }
}

// A failed typed-array check alone does not stop a string.
TEST_F(BindingTest, StringStillConvertsWhenTheTypedArrayCheckFails) {
  env_.fail(Call::kIsTypedarray, napi_generic_failure);
  auto input = hwcrc::convert_input_bytes(e(), h(env_.string("ok")));
  ASSERT_TRUE(input.ok());
  EXPECT_EQ(bytes_of(input.value()), (std::vector<uint8_t>{'o', 'k'}));
}

// ---- convert_initial_state -----------------------------------------------

TEST_F(BindingTest, InitialStateAbsentOrToUint32) {
  // Both forms of a missing state give present == false, which keeps "no state passed" apart from
  // an explicit 0, where present is true.
  for (Value* absent : {env_.undefined(), env_.null()}) {
    auto state = hwcrc::convert_initial_state(e(), h(absent));
    ASSERT_TRUE(state.ok());
    EXPECT_FALSE(state.value().present);
  }
  const double inf = std::numeric_limits<double>::infinity();
  // JavaScript's ToUint32: drop the fraction towards zero, then reduce modulo 2^32. So -1.9
  // becomes -1 and then 4294967295, and 4294967297 becomes 1. NaN and the infinities become 0 and
  // are still accepted as a state that is present.
  const std::pair<double, uint32_t> numbers[] = {
      {0, 0},
      {123, 123},
      {4294967295.0, 4294967295u},
      {-1, 4294967295u},
      {1.9, 1},
      {-1.9, 4294967295u},
      {4294967296.0, 0},
      {4294967297.0, 1},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {inf, 0},
      {-inf, 0},
  };
  for (const auto& [number, expected] : numbers) {
    auto state = hwcrc::convert_initial_state(e(), h(env_.number(number)));
    ASSERT_TRUE(state.ok()) << number;
    EXPECT_TRUE(state.value().present) << number;
    EXPECT_EQ(state.value().value, expected) << number;
  }
}

TEST_F(BindingTest, InitialStateOfOtherTypesNamesTheType) {
  // The names follow what typeof reports, so a Uint8Array is an "Object" like a plain one, and a
  // bigint comes out as "Unknown". The string "1" is refused although JavaScript could convert it:
  // nothing is coerced to a number.
  const std::pair<Value*, const char*> refused[] = {
      {env_.string("1"), "String"},
      {env_.boolean(false), "Boolean"},
      {env_.make(Kind::kBigint), "Unknown"},
      {env_.make(Kind::kObject), "Object"},
      {env_.make(Kind::kFunction), "Function"},
      {env_.make(Kind::kSymbol), "Symbol"},
      {env_.make(Kind::kExternal), "External"},
      {env_.uint8_array({1}), "Object"},
  };
  for (const auto& [value, name] : refused) {
    auto state = hwcrc::convert_initial_state(e(), h(value));
    ASSERT_FALSE(state.ok()) << name;
    EXPECT_EQ(state.error().status(), static_cast<uint32_t>(napi_number_expected)) << name;
    EXPECT_EQ(str(hwcrc::status_code_text(state.error().status())), "NumberExpected");
    EXPECT_EQ(str(state.error().message()), number_message(name));
  }
  // A non-number is refused by its type alone: no host gets to convert it
  // (and run its valueOf) while the input's bytes are borrowed.
  EXPECT_EQ(env_.calls(Call::kGetValueUint32), 0u);
}

TEST_F(BindingTest, InitialStateNodeApiFailures) {
  // The three Node-API calls that converting a state can make, failed in turn. Status 9 is
  // napi_generic_failure; 23 and 31 lie outside the status table and become 1024. A failed read of
  // a real number yields the message naming "Number", because the type is asked for again to word
  // the error. If that second query fails, its own status is reported (11, napi_cancelled) with an
  // empty message.
  struct Case {
    const char* what;
    Call call;
    size_t pass;
    napi_status status;
    uint32_t expected_status;
    std::string expected_message;
  } cases[] = {
      {"first typeof", Call::kTypeof, 0, napi_generic_failure, 9, kOptionalMessage},
      {"first typeof, unknown status", Call::kTypeof, 0, static_cast<napi_status>(23), 1024, kOptionalMessage},
      {"get_value_uint32 on a number", Call::kGetValueUint32, 0, napi_generic_failure, 9, number_message("Number")},
      {"get_value_uint32, status 31", Call::kGetValueUint32, 0, static_cast<napi_status>(31), 1024,
       number_message("Number")},
      {"second typeof", Call::kTypeof, 1, napi_cancelled, 11, ""},
  };
  for (const Case& c : cases) {
    Env env;
    env.fail(c.call, c.status, c.pass);
    // The second typeof is made only after the number read has failed. Without this extra failure
    // the value 5 would convert and the scheduled one would not be reached.
    if (c.pass == 1) env.fail(Call::kGetValueUint32, napi_number_expected);
    auto state = hwcrc::convert_initial_state(env.env(), Env::handle(env.number(5)));
    ASSERT_FALSE(state.ok()) << c.what;
    EXPECT_EQ(state.error().status(), c.expected_status) << c.what;
    EXPECT_EQ(str(state.error().message()), c.expected_message) << c.what;
    EXPECT_EQ(env.pending(), nullptr) << c.what;
  }
}

// ---- AddonError and the status table ---------------------------------------

TEST(AddonError, StatusesAbove22AreUnknown) {
  const auto& texts = hwcrc_test::kStatusCodeTexts;
  // Statuses inside the table keep their number and have a text of their own, both through the
  // free functions and through an AddonError built from them.
  for (uint32_t status = 0; status < hwcrc_test::kStatusCount; ++status) {
    EXPECT_EQ(hwcrc::normalize_status(status), status);
    EXPECT_EQ(str(hwcrc::status_code_text(status)), texts[status]);
    EXPECT_EQ(hwcrc::AddonError(status, "m", 1).status(), status);
  }
  // The first two values past the table, 1024 with its two neighbours, and the largest signed and
  // unsigned values. 1024 must map to itself, so normalising a status twice changes nothing;
  // 0xFFFFFFFF would slip through a comparison made on signed numbers.
  for (uint32_t status : {23u, 24u, 1023u, 1024u, 1025u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(hwcrc::normalize_status(status), 1024u) << status;
    EXPECT_EQ(str(hwcrc::status_code_text(status)), "Unknown") << status;
    EXPECT_EQ(hwcrc::AddonError(status, "m", 1).status(), 1024u) << status;
  }
}

TEST(AddonError, OwnsACopyOfItsMessageAndMovesIt) {
  // This test does not use the fixture, so it takes its own count. The inner scope matters: the
  // errors must be destroyed before the second count is taken.
  const size_t before = live_blocks();
  {
    char source[] = "first";
    hwcrc::AddonError error(napi_invalid_arg, source, 5);
    // Changing the source after construction exposes an error that merely kept the pointer: its
    // message would now read "Xirst".
    source[0] = 'X';
    EXPECT_EQ(str(error.message()), "first");
    // The cast is what std::move does. The source must stay usable after the move, with an empty
    // message, and must not free the block it gave away.
    hwcrc::AddonError moved(static_cast<hwcrc::AddonError&&>(error));
    EXPECT_EQ(str(moved.message()), "first");
    EXPECT_EQ(str(error.message()), "");
    hwcrc::AddonError other(napi_generic_failure, "second");
    other = static_cast<hwcrc::AddonError&&>(moved);  // frees "second"
    EXPECT_EQ(str(other.message()), "first");
    // The status moves along with the message: 1 (napi_invalid_arg) replaces the 9 the target was
    // built with.
    EXPECT_EQ(other.status(), 1u);
    hwcrc::AddonError empty(napi_ok, "", 0);
    EXPECT_EQ(str(empty.message()), "");
  }
  EXPECT_EQ(live_blocks(), before);
}

// ---- throw_addon_error ----------------------------------------------------

TEST_F(BindingTest, ThrowMakesAPlainErrorWithCode) {
  hwcrc::throw_addon_error(e(), hwcrc::AddonError(napi_number_expected, "a message"));
  // The list of thrown values and the pending exception are checked separately: exactly one throw
  // was made, and it left an error pending.
  ASSERT_EQ(env_.thrown().size(), 1u);
  const Value* error = env_.pending();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, Kind::kError);
  EXPECT_EQ(pending_message(), "a message");
  EXPECT_EQ(pending_code(), "NumberExpected");
  EXPECT_EQ(error->property("cause"), nullptr);
  EXPECT_EQ(error->properties.size(), 2u) << "message and code, nothing else";
}

TEST_F(BindingTest, ThrowCases) {
  // A PendingException status with nothing pending must still produce an error, or the caller
  // would get a null result without an exception. Status 4000 is outside the table, so its code is
  // "Unknown".
  struct Case {
    const char* what;
    uint32_t status;
    std::string message;
    std::string code;
  } cases[] = {
      {"empty message", napi_invalid_arg, "", "InvalidArg"},
      {"PendingException with nothing pending", napi_pending_exception, "m", "PendingException"},
      {"unknown status", 4000, "m", "Unknown"},
      {"message with a NUL", napi_generic_failure, std::string("a\0b", 3), "GenericFailure"},
  };
  for (const Case& c : cases) {
    Env env;
    // Data and size are passed separately so that the message with a NUL reaches JavaScript with
    // its three bytes.
    hwcrc::throw_addon_error(env.env(), hwcrc::AddonError(c.status, c.message.data(), c.message.size()));
    ASSERT_NE(env.pending(), nullptr) << c.what;
    EXPECT_EQ(text_property(env.pending(), "message"), c.message) << c.what;
    EXPECT_EQ(text_property(env.pending(), "code"), c.code) << c.what;
  }
}

// With an exception pending, that exception stays what JavaScript sees, and
// the new error's text is never made.
TEST_F(BindingTest, PendingExceptionStays) {
  // The status decides the way taken. PendingException means that the failing call left an
  // exception behind, so the throw returns without touching it. Another status, known or not,
  // makes it look for a pending exception, take it and throw that same value again in place of the
  // new error.
  for (napi_status status : {napi_pending_exception, napi_invalid_arg, static_cast<napi_status>(28)}) {
    Env env;
    Value* first = env.make(Kind::kObject);
    env.set_pending(first);
    hwcrc::throw_addon_error(env.env(), hwcrc::AddonError(status, "dropped"));
    EXPECT_EQ(env.pending(), first) << status;
    EXPECT_EQ(env.calls(Call::kCreateStringUtf8), 0u) << status;
    EXPECT_EQ(env.calls(Call::kCreateError), 0u) << status;
    if (status == napi_pending_exception) {
      EXPECT_EQ(env.calls(Call::kGetAndClearLastException), 0u) << "left untouched";
      EXPECT_TRUE(env.thrown().empty());
    } else {
      EXPECT_EQ(env.thrown(), std::vector<Value*>{first}) << "taken and thrown again";
    }
  }
}

// Three reports on one Env. The first builds its error, the second finds that error pending and
// throws it again, and the third leaves it alone because of its status. The message and the code
// must both still be the first one's.
TEST_F(BindingTest, FirstFailureWins) {
  hwcrc::throw_addon_error(e(), hwcrc::AddonError(napi_invalid_arg, "first"));
  hwcrc::throw_addon_error(e(), hwcrc::AddonError(napi_generic_failure, "second"));
  hwcrc::throw_addon_error(e(), hwcrc::AddonError(napi_pending_exception, "third"));
  EXPECT_EQ(pending_message(), "first");
  EXPECT_EQ(pending_code(), "InvalidArg");
}

// Failures while building the error are not examined: a missing code string
// gives an Error without `code`; a missing message or error object, or a
// failing napi_throw, leaves nothing thrown. Nothing leaks either way.
TEST_F(BindingTest, ReportingFailuresAreNotExamined) {
  {
    Env env;
    // The code string is made before the message, so failing the first string creation loses the
    // code alone.
    env.fail(Call::kCreateStringUtf8, napi_generic_failure);
    hwcrc::throw_addon_error(env.env(), hwcrc::AddonError(napi_invalid_arg, "text"));
    EXPECT_EQ(text_property(env.pending(), "message"), "text");
    EXPECT_EQ(env.pending()->property("code"), nullptr);
  }
  // Pass 1 lets the code string through and fails the message. The numbers are spelled size_t{...}
  // because the list's pairs must share one type for the loop to deduce it.
  for (auto [call, pass] : {std::pair{Call::kCreateStringUtf8, size_t{1}}, std::pair{Call::kCreateError, size_t{0}},
                            std::pair{Call::kThrow, size_t{0}}}) {
    Env env;
    env.fail(call, napi_generic_failure, pass);
    hwcrc::throw_addon_error(env.env(), hwcrc::AddonError(napi_invalid_arg, "text"));
    EXPECT_EQ(env.pending(), nullptr) << napi_double::call_name(call);
  }
}

TEST_F(BindingTest, AddonErrorToJsGivesTheErrorObject) {
  // Builds the same error object that a throw would use but hands it back, so the caller decides
  // what becomes of it.
  napi_value js = hwcrc::addon_error_to_js(e(), hwcrc::AddonError(napi_closing, "closing"));
  ASSERT_NE(js, nullptr);
  EXPECT_EQ(text_property(Env::value(js), "code"), "Closing");
  EXPECT_EQ(text_property(Env::value(js), "message"), "closing");
  EXPECT_EQ(env_.pending(), nullptr) << "building throws nothing";
}

using BindingDeathTest = BindingTest;

// Accepts a death by SIGABRT alone; a process that exits with a code, or dies from another signal,
// does not match.
testing::KilledBySignal Aborted() { return testing::KilledBySignal(SIGABRT); }

TEST_F(BindingDeathTest, FailedPendingCheckAborts) {
  env_.fail(Call::kIsExceptionPending, napi_generic_failure);
  // The statement runs in a child process, so the abort and whatever it leaves allocated do not
  // reach this process or the fixture's block count. In the expected text, 9 is the status the
  // double returned and 0 is napi_ok; the pattern allows line breaks between the pieces.
  EXPECT_EXIT(hwcrc::throw_addon_error(e(), hwcrc::AddonError(napi_invalid_arg, "x")), Aborted(),
              "Check exception status failed(.|\n)*left: 9(.|\n)*right: 0(.|\n)*cannot unwind");
}

TEST_F(BindingDeathTest, FailedGetAndClearAborts) {
  // The failure below is reached only with an exception pending and a status other than
  // PendingException; otherwise nothing would be fetched and cleared.
  env_.set_pending(env_.make(Kind::kObject));
  env_.fail(Call::kGetAndClearLastException, napi_generic_failure);
  EXPECT_EXIT(hwcrc::throw_addon_error(e(), hwcrc::AddonError(napi_invalid_arg, "x")), Aborted(),
              "Get and clear last exception failed(.|\n)*left: 9");
}

TEST(AllocationDeathTest, UnsatisfiableAllocationAborts) {
  // More than mimalloc accepts at all, and (but for mimalloc's AddressSanitizer
  // mode, which trips over the null result of a failed map) more than any
  // address space holds.
  std::vector<size_t> sizes = {std::numeric_limits<size_t>::max() - 64};
#if !defined(HWCRC_MIMALLOC_ASAN) && SIZE_MAX > UINT32_MAX
  // 2^50 bytes passes a plain size limit that the first value exceeds, so here it is the request
  // for memory that fails. The shift needs a 64-bit size_t, hence the condition above.
  sizes.push_back(size_t{1} << 50);
#endif
  // Runs the three ways of getting memory with each size. They must abort instead of returning
  // null, and the message must name the size asked for, not a rounded one. The block that is to be
  // reallocated is made inside the child, so it does not count as a leak here.
  for (size_t size : sizes) {
    const std::string expected = "memory allocation of " + std::to_string(size) + " bytes failed";
    EXPECT_EXIT(hwcrc::allocate(size, 1), Aborted(), expected);
    EXPECT_EXIT(hwcrc::allocate_zeroed(size, 16), Aborted(), expected);
    EXPECT_EXIT(
        {
          void* block = hwcrc::allocate(16, 16);
          hwcrc::reallocate(block, size, 16);
        },
        Aborted(), expected);
  }
}

// ---- the module entry and the callbacks ------------------------------------

class ModuleTest : public BindingTest {
 protected:
  // Runs the entry on a fresh exports object and gives the exports.
  Value* load() {
    // Registers through the fixture's env_, so that Env's call counts include those of the
    // registration. Tests that count calls or schedule failures for a callback mostly invoke it
    // through another Env.
    Value* exports = env_.make(Kind::kObject);
    napi_value returned = napi_register_module_v1(e(), h(exports));
    EXPECT_EQ(returned, h(exports)) << "the entry returns the exports it was given";
    return exports;
  }
  // Gives the names in the order in which the object holds them, so comparing with a vector checks
  // the order as well as the set.
  static std::vector<std::string> keys(const Value* object) {
    std::vector<std::string> names;
    for (const auto& property : object->properties) names.push_back(property.first);
    return names;
  }
};

TEST_F(ModuleTest, EntrySetsTwoNamedFunctions) {
  Value* exports = load();
  EXPECT_EQ(keys(exports), (std::vector<std::string>{"crc32", "crc32c"}));
  for (const char* name : {"crc32", "crc32c"}) {
    const Value* f = exports->property(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->kind, Kind::kFunction);
    EXPECT_EQ(f->text, name) << "the function's name is its key, without a terminator";
    EXPECT_EQ(f->callback_data, nullptr);
  }
  EXPECT_EQ(env_.pending(), nullptr);
}

TEST_F(ModuleTest, RegistryHoldsTwoEntriesHoweverOftenTheEntryRuns) {
  // The registry outlives an Env, so an entry that added its functions on each run would end with
  // ten here. The final count also covers runs of the entry made earlier by other tests in the
  // same process.
  for (int i = 0; i < 5; ++i) {
    Env env;
    Value* exports = env.make(Kind::kObject);
    napi_register_module_v1(env.env(), Env::handle(exports));
    EXPECT_EQ(exports->properties.size(), 2u);
  }
  EXPECT_EQ(hwcrc::export_registry_size(), 2u);
}

TEST_F(ModuleTest, EntryFailuresAreThrownAndTheWalkGoesOn) {
  // The pass number picks the export (0 for crc32, 1 for crc32c) and times says how many calls in
  // a row fail. When crc32 fails, crc32c is missing from the expected keys as well: the double,
  // like Node, refuses such calls while an exception is pending. When crc32c fails, crc32 has
  // already been set and stays.
  struct Case {
    const char* what;
    Call call;
    size_t pass;
    size_t times;
    napi_status status;
    std::vector<std::string> keys;
    std::string message;
    std::string code;
  } cases[] = {
      {"create crc32",
       Call::kCreateFunction,
       0,
       1,
       napi_generic_failure,
       {},
       "Failed to register function `crc32`",
       "GenericFailure"},
      {"create crc32c",
       Call::kCreateFunction,
       1,
       1,
       napi_invalid_arg,
       {"crc32"},
       "Failed to register function `crc32c`",
       "InvalidArg"},
      {"set crc32",
       Call::kSetNamedProperty,
       0,
       1,
       napi_object_expected,
       {},
       "Failed to register export `crc32`",
       "ObjectExpected"},
      {"set crc32c",
       Call::kSetNamedProperty,
       1,
       1,
       napi_generic_failure,
       {"crc32"},
       "Failed to register export `crc32c`",
       "GenericFailure"},
      {"create both",
       Call::kCreateFunction,
       0,
       2,
       napi_cancelled,
       {},
       "Failed to register function `crc32`",
       "Cancelled"},
      {"set both", Call::kSetNamedProperty, 0, 2, napi_closing, {}, "Failed to register export `crc32`", "Closing"},
      {"unknown status",
       Call::kCreateFunction,
       0,
       1,
       static_cast<napi_status>(30),
       {},
       "Failed to register function `crc32`",
       "Unknown"},
  };
  for (const Case& c : cases) {
    Env env;
    env.fail(c.call, c.status, c.pass, c.times);
    Value* exports = env.make(Kind::kObject);
    EXPECT_EQ(napi_register_module_v1(env.env(), Env::handle(exports)), Env::handle(exports)) << c.what;
    EXPECT_EQ(keys(exports), c.keys) << c.what;
    // Attempts are counted whether they succeed or not, so 2 shows that a failure at the first
    // function does not end the walk.
    EXPECT_EQ(env.calls(Call::kCreateFunction), 2u) << c.what << ": the walk reaches crc32c";
    EXPECT_EQ(text_property(env.pending(), "message"), c.message) << c.what;
    EXPECT_EQ(text_property(env.pending(), "code"), c.code) << c.what;
    ASSERT_FALSE(env.thrown().empty()) << c.what;
    // A later failure may throw again, but what it throws must be the object already pending and
    // not a second error.
    for (const Value* thrown : env.thrown())
      EXPECT_EQ(thrown, env.thrown()[0]) << c.what << ": one exception, the first";
  }
}

// Without Node's refusal of calls while an exception is pending, the second
// failure of the walk still reaches the throw, which keeps the first.
TEST_F(ModuleTest, BothEntriesFailingKeepsTheFirstError) {
  // With the refusal off, creating crc32 fails and reports its error, then crc32c is created
  // although that error is pending, and setting it fails in turn. Two different errors are thus
  // reported, with different statuses, and the first has to win.
  env_.emulate_preamble(false);
  env_.fail(Call::kCreateFunction, napi_generic_failure, 0, 1);
  env_.fail(Call::kSetNamedProperty, napi_invalid_arg, 0, 1);
  Value* exports = load();
  EXPECT_TRUE(exports->properties.empty());
  EXPECT_EQ(pending_message(), "Failed to register function `crc32`");
  EXPECT_EQ(pending_code(), "GenericFailure");
  EXPECT_EQ(env_.calls(Call::kSetNamedProperty), 1u) << "crc32c was made, and its export failed";
}

TEST_F(ModuleTest, CallbacksChecksumBytesAndStrings) {
  Value* exports = load();
  Value* crc32 = exports->property("crc32");
  Value* crc32c = exports->property("crc32c");
  // A null result becomes -1, which no unsigned 32-bit checksum can equal, so the comparison fails
  // instead of a null pointer being read. A lambda that returns a value cannot use ASSERT.
  auto call = [&](Value* f, std::vector<Value*> args) -> double {
    napi_value result = env_.invoke(f, std::move(args));
    EXPECT_EQ(env_.pending(), nullptr) << pending_message();
    if (result == nullptr) return -1;
    EXPECT_EQ(Env::value(result)->kind, Kind::kNumber);
    return Env::value(result)->number;
  };
  const std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // These are 0xCBF43926 and 0xE3069283, the standard check values. Both are above 2^31, so a
  // result made as a signed number would come out negative.
  EXPECT_EQ(call(crc32, {env_.string("123456789")}), 3421780262.0);
  EXPECT_EQ(call(crc32c, {env_.string("123456789")}), 3808858755.0);
  EXPECT_EQ(call(crc32, {env_.uint8_array(digits)}), 3421780262.0);
  EXPECT_EQ(call(crc32c, {env_.uint8_array(digits), env_.null()}), 3808858755.0);
  // A start of 4294967295 and one of -1 both stand for the register 0xFFFFFFFF, one for each
  // checksum.
  EXPECT_EQ(call(crc32, {env_.string("123456789"), env_.number(4294967295.0)}), 3523400311.0);
  EXPECT_EQ(call(crc32c, {env_.string("123456789"), env_.number(-1)}), 2803631583.0);
  // Continuation, across a string and a typed array; extra arguments ignored.
  const double first = call(crc32, {env_.string("1234")});
  EXPECT_EQ(call(crc32, {env_.uint8_array({'5', '6', '7', '8', '9'}), env_.number(first), env_.string("x")}),
            3421780262.0);
  // The checksum runs over the character's UTF-8 bytes C3 A9, not over its single UTF-16 unit.
  EXPECT_EQ(call(crc32c, {env_.string("\xC3\xA9")}), 464227804.0);
  // No input bytes leave the state as it was, so 12345 comes back unchanged.
  EXPECT_EQ(call(crc32, {env_.string(""), env_.number(12345)}), 12345.0);
  EXPECT_EQ(env_.calls(Call::kThrow), 0u);
}

// Every failing path of a call: the error thrown, a null result, and the
// string copy, if one was made, freed (the fixture counts the blocks).
TEST_F(ModuleTest, CallbackFailures) {
  Value* exports = load();
  // Made once through env_ and invoked below through a new Env per case, so the calls made by
  // registration do not use up the pass counts.
  Value* crc32 = exports->property("crc32");
  struct Case {
    const char* what;
    bool string_input;
    bool bad_state;
    // Call::kCount stands for no scheduled failure: in those cases the error comes from the bad
    // state itself.
    Call fail;
    size_t pass;
    napi_status status;
    std::string message;
    std::string code;
  } cases[] = {
      {"get_cb_info", true, false, Call::kGetCbInfo, 0, napi_generic_failure,
       "Failed to initialize napi function call.", "GenericFailure"},
      {"get_cb_info, unknown status", true, false, Call::kGetCbInfo, 0, static_cast<napi_status>(23),
       "Failed to initialize napi function call.", "Unknown"},
      {"create_uint32, string", true, false, Call::kCreateUint32, 0, napi_generic_failure,
       "Failed to convert the unsigned 32-bit result into a JavaScript value", "GenericFailure"},
      {"create_uint32, bytes", false, false, Call::kCreateUint32, 0, napi_cancelled,
       "Failed to convert the unsigned 32-bit result into a JavaScript value", "Cancelled"},
      {"bad state, string", true, true, Call::kCount, 0, napi_ok, number_message("Boolean"), "NumberExpected"},
      {"bad state, bytes", false, true, Call::kCount, 0, napi_ok, number_message("Boolean"), "NumberExpected"},
      // A short string is copied onto the stack in one call; a long one
      // (the "long" cases) is measured, then copied into a heap block.
      {"stack copy fails", true, false, Call::kGetValueStringUtf8, 0, napi_generic_failure, kInputMessage,
       "InvalidArg"},
      {"long: string length fails", true, false, Call::kGetValueStringUtf8, 1, napi_generic_failure, kInputMessage,
       "InvalidArg"},
      {"long: string copy fails", true, false, Call::kGetValueStringUtf8, 2, napi_generic_failure, kInputMessage,
       "InvalidArg"},
  };
  for (const Case& c : cases) {
    Env env;
    if (c.fail != Call::kCount) env.fail(c.fail, c.status, c.pass);
    // The label selects the input: a case whose text begins with "long:" gets 5000 bytes, so
    // rewording a label can change what it tests. The pass numbers depend on it too: for a long
    // string, read 0 is the stack copy, 1 the measuring call and 2 the heap copy, whereas a short
    // one makes only read 0.
    const bool long_string = std::string(c.what).rfind("long:", 0) == 0;
    Value* input = !c.string_input ? env.uint8_array({1, 2, 3})
                   : long_string   ? env.string(std::string(5000, 's'))
                                   : env.string("some string input");
    Value* state = c.bad_state ? env.boolean(true) : env.number(7);
    EXPECT_EQ(env.invoke(crc32, {input, state}), nullptr) << c.what;
    EXPECT_EQ(text_property(env.pending(), "message"), c.message) << c.what;
    EXPECT_EQ(text_property(env.pending(), "code"), c.code) << c.what;
    EXPECT_EQ(env.thrown().size(), 1u) << c.what;
    // Without the callback info there are no arguments, so neither attempt at converting the input
    // may begin.
    if (c.fail == Call::kGetCbInfo) {
      EXPECT_EQ(env.calls(Call::kTypeof) + env.calls(Call::kIsTypedarray), 0u) << "no argument is looked at";
    }
  }
}

// The string copy is gone before the result number is made.
TEST_F(ModuleTest, StringCopyIsReleasedBeforeTheResultIsMade) {
  Value* crc32 = load()->property("crc32");
  // Longer than the stack copy holds: a heap block of its own.
  Value* input = env_.string(std::string(5000, 'l'));
  // Counted after loading, so that whatever registration keeps on the heap belongs to the
  // baseline.
  const size_t before = live_blocks();
  size_t during_copy = 0, at_result = 0;
  // The hook samples the heap while the call is under way. The string read happens three times and
  // each overwrites during_copy, so the value kept is that of the last read, when the heap block
  // exists.
  env_.on_call = [&](Call call) {
    if (call == Call::kGetValueStringUtf8) during_copy = live_blocks();
    if (call == Call::kCreateUint32) at_result = live_blocks();
  };
  ASSERT_NE(env_.invoke(crc32, {input}), nullptr);
  // Cleared because the hook refers to locals of this test, while env_ lives on after the body
  // ends.
  env_.on_call = nullptr;
  EXPECT_EQ(during_copy, before + 1) << "the last read fills one new block";
  EXPECT_EQ(at_result, before);
  EXPECT_EQ(env_.calls(Call::kGetValueStringUtf8), 3u) << "the stack copy, the measure, the heap copy";

  // A short string takes one read onto the stack and no block at all.
  Env env;
  size_t most = 0;
  const size_t start = live_blocks();
  // Keeps the highest count seen at any Node-API call, so a block that was allocated and freed
  // again between the start and the end would still show if it was alive at one of those calls.
  env.on_call = [&](Call) { most = live_blocks() > most ? live_blocks() : most; };
  ASSERT_NE(env.invoke(crc32, {env.string("short enough for the stack")}), nullptr);
  env.on_call = nullptr;
  EXPECT_EQ(most, start);
  EXPECT_EQ(env.calls(Call::kGetValueStringUtf8), 1u);
}

// Two wrong arguments, or none at all: only the first is examined.
TEST_F(ModuleTest, FirstArgumentErrorComesFirst) {
  Value* crc32c = load()->property("crc32c");
  // In the first list both arguments are wrong, and the input's error must be the one reported. In
  // the empty list the missing input reads as undefined, which is refused like any other wrong
  // type.
  for (std::vector<Value*> args :
       {std::vector<Value*>{env_.number(1), env_.string("bad state")}, std::vector<Value*>{}}) {
    Env env;
    EXPECT_EQ(env.invoke(crc32c, args), nullptr);
    EXPECT_EQ(text_property(env.pending(), "message"), kInputMessage);
    EXPECT_EQ(text_property(env.pending(), "code"), "InvalidArg");
    EXPECT_EQ(env.calls(Call::kGetValueUint32), 0u) << "the second argument is not examined";
  }
}

// A call with an exception already pending (set by a failing Node-API call
// the double was told to make throw) keeps that exception.
TEST_F(ModuleTest, CallbackKeepsAnExceptionAlreadyPending) {
  Value* crc32 = load()->property("crc32");
  Value* earlier = env_.make(Kind::kObject);
  // Set after loading, since registration with an exception pending would be refused.
  env_.set_pending(earlier);
  // The status says that an exception is already pending, so the callback's error path must leave
  // it in place: the result is null, and nothing is thrown anew.
  env_.fail(Call::kCreateUint32, napi_pending_exception);
  EXPECT_EQ(env_.invoke(crc32, {env_.string("abc")}), nullptr);
  EXPECT_EQ(env_.pending(), earlier);
  EXPECT_TRUE(env_.thrown().empty());
}

}  // namespace
