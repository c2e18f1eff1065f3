/*
 * Holds the code texts for Node-API statuses and the storage side of AddonError. Construction
 * copies the message into a heap buffer, a move hands that buffer to the new owner, and
 * destruction or being assigned over releases it. A moved-from error keeps its status but has no
 * message, and can still be destroyed or assigned to.
 */
#include "binding/addon_error.h"

#include <string.h>

#include "support/alloc.h"

namespace hwcrc {
namespace {

// Indexed by napi_status; the order is Node-API's own.
constexpr Text kCodeTexts[] = {
    {"Ok", 2},
    {"InvalidArg", 10},
    {"ObjectExpected", 14},
    {"StringExpected", 14},
    {"NameExpected", 12},
    {"FunctionExpected", 16},
    {"NumberExpected", 14},
    {"BooleanExpected", 15},
    {"ArrayExpected", 13},
    {"GenericFailure", 14},
    {"PendingException", 16},
    {"Cancelled", 9},
    {"EscapeCalledTwice", 17},
    {"HandleScopeMismatch", 19},
    {"CallbackScopeMismatch", 21},
    {"QueueFull", 9},
    {"Closing", 7},
    {"BigintExpected", 14},
    {"DateExpected", 12},
    {"ArrayBufferExpected", 19},
    {"DetachableArraybufferExpected", 29},
    {"WouldDeadlock", 13},
    {"NoExternalBuffersAllowed", 24},
};
constexpr uint32_t kStatusCount = sizeof(kCodeTexts) / sizeof(kCodeTexts[0]);
// Counts rows only: two swapped rows would still compile and give wrong code texts.
static_assert(kStatusCount == 23, "one code text for each Node-API status 0..22");

}  // namespace

// 22 stays 22, while 23 and everything above become 1024, which status_code_text() reports as
// "Unknown".
uint32_t normalize_status(uint32_t status) { return status < kStatusCount ? status : kUnknownStatus; }

Text status_code_text(uint32_t status) {
  if (status < kStatusCount) return kCodeTexts[status];
  return Text{"Unknown", 7};
}

AddonError::AddonError(uint32_t status, const char* message, size_t length)
    : status_(normalize_status(status)), message_(nullptr), length_(length) {
  // An empty message allocates nothing; message_ stays null and message() substitutes "".
  if (length != 0) {
    message_ = static_cast<char*>(allocate(length, 1));
    memcpy(message_, message, length);
  }
}

AddonError::AddonError(AddonError&& other) noexcept
    : status_(other.status_), message_(other.message_), length_(other.length_) {
  // Leaves one owner, so the two destructors don't free the same buffer.
  other.message_ = nullptr;
  other.length_ = 0;
}

AddonError& AddonError::operator=(AddonError&& other) noexcept {
  // Without this test, moving an error onto itself would free its message and then clear it.
  if (this != &other) {
    release(message_);
    status_ = other.status_;
    message_ = other.message_;
    length_ = other.length_;
    other.message_ = nullptr;
    other.length_ = 0;
  }
  return *this;
}

AddonError::~AddonError() { release(message_); }

}  // namespace hwcrc
