/* A minimal host for the module on musl, where no Node.js can be had: it
   dlopens the built module (running its initialisers and its allocator's
   thread-local storage under musl's dynamic loader), provides the Node-API
   functions the module imports, and calls napi_register_module_v1 from two
   threads at once. Each thread then checks the exports, checksums against a
   bitwise reference on random lengths, alignments and states, and the
   refusals.

     host MODULE PATH

   PATH names the kernels the module must be using; what makes the module
   take them, and the proof that the processor offers exactly that, is the
   processor's own (path_aarch64.c, path_x86_64.c). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <math.h>
#include <node_api.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "oracles.h"
#include "path.h"

/* ---- failures ----------------------------------------------------------- */

static atomic_uint failures;

/* Counts a failure and goes on, so one run reports as many mismatches as it can. The counter is
   atomic because both environment threads add to it. `env` is needed only for the thread's number,
   and the message arguments are evaluated only when the condition is false. */
#define CHECK(env, cond, ...)                                                                \
  do {                                                                                       \
    if (!(cond)) {                                                                           \
      atomic_fetch_add(&failures, 1);                                                        \
      fprintf(stderr, "FAIL [thread %d] %s:%d: %s: ", (env)->id, __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                                                          \
      fputc('\n', stderr);                                                                   \
    }                                                                                        \
  } while (0)

/* ---- the value model ------------------------------------------------------ */

enum kind { K_UNDEFINED, K_NULL, K_BOOLEAN, K_NUMBER, K_STRING, K_OBJECT, K_FUNCTION, K_TYPEDARRAY, K_ERROR };

/* `name` is borrowed: napi_set_named_property stores a duplicate, napi_create_error a string
   literal. Neither is freed. */
struct property {
  const char* name;
  napi_value value;
};

/* Completes the type that node_api.h leaves opaque, so a napi_value here is a plain pointer to
   this struct. `kind` tells which of the fields mean anything; the rest stay zero from new_value.
   Values are never freed, so a handle stays valid until the process ends and no handle scopes are
   needed. */
struct napi_value__ {
  enum kind kind;
  double number;
  char* bytes; /* string: UTF-8, with a NUL after `length` bytes */
  size_t length;
  napi_typedarray_type array_type; /* typed array: a view into `data` */
  uint8_t* data;
  size_t elements;
  /* Counted in bytes from `data`, which is the start of the buffer and not of the view. */
  size_t byte_offset;
  struct property properties[4]; /* object; error: code and message */
  size_t property_count;
  napi_callback callback; /* function */
  void* callback_data;
};

/* One for each thread, touched by that thread alone, which is why `pending` needs no lock. */
struct napi_env__ {
  int id;
  napi_value pending; /* the pending exception, if any */
  napi_value undefined;
};

/* What one call passes to the module. It lives on the stack of call(), so it is valid only until
   the callback returns. */
struct napi_callback_info__ {
  size_t argc;
  napi_value* argv;
  napi_value receiver;
  void* data;
};

/* calloc leaves each field zero or NULL, so a fresh object has no properties and a fresh string no
   bytes until its maker fills them in. Running out of memory aborts: the host has no way to go on
   without the value. */
static napi_value new_value(enum kind kind) {
  napi_value v = calloc(1, sizeof *v);
  if (v == NULL) abort();
  v->kind = kind;
  return v;
}

/* A double holds each uint32 exactly, so checksums and states pass through without rounding. */
static napi_value number(double x) {
  napi_value v = new_value(K_NUMBER);
  v->number = x;
  return v;
}

/* Copies `n` bytes whatever they are, so a NUL inside the text survives; `length` is the true
   size, and the added terminator only serves strcmp and printing. */
static napi_value string_n(const char* s, size_t n) {
  napi_value v = new_value(K_STRING);
  v->bytes = malloc(n + 1);
  if (v->bytes == NULL) abort();
  memcpy(v->bytes, s, n);
  v->bytes[n] = '\0';
  v->length = n;
  return v;
}

/* Keeps a pointer to the caller's buffer and copies nothing, so the buffer must outlive each call
   that uses the view. `offset` is in bytes, `elements` in elements; they agree for the one-byte
   types used here. */
static napi_value typed_array(napi_typedarray_type type, uint8_t* buffer, size_t offset, size_t elements) {
  napi_value v = new_value(K_TYPEDARRAY);
  v->array_type = type;
  v->data = buffer;
  v->byte_offset = offset;
  v->elements = elements;
  return v;
}

static napi_value property_of(napi_value object, const char* name) {
  for (size_t i = 0; i < object->property_count; ++i) {
    if (strcmp(object->properties[i].name, name) == 0) return object->properties[i].value;
  }
  return NULL;
}

/* ---- the Node-API functions the module imports ---------------------------- */

napi_status napi_create_function(napi_env env, const char* utf8name, size_t length, napi_callback cb, void* data,
                                 napi_value* result) {
  /* `data` and the name may come from anywhere, but a function without a callback could not be
     called later, so it is refused now. */
  if (env == NULL || cb == NULL || result == NULL) return napi_invalid_arg;
  napi_value f = new_value(K_FUNCTION);
  /* The module passes the length without the terminator, 5 for "crc32"; the name is copied and
     terminated here so that function_named can compare it with strcmp. */
  size_t n = length == NAPI_AUTO_LENGTH ? strlen(utf8name) : length;
  f->bytes = malloc(n + 1);
  if (f->bytes == NULL) abort();
  memcpy(f->bytes, utf8name, n);
  f->bytes[n] = '\0';
  f->length = n;
  f->callback = cb;
  f->callback_data = data;
  *result = f;
  return napi_ok;
}

/* Setting a name again replaces its value in place and keeps its position, so property order is
   the order of first setting. function_named relies on that order. */
napi_status napi_set_named_property(napi_env env, napi_value object, const char* utf8name, napi_value value) {
  if (env == NULL || object == NULL || utf8name == NULL || value == NULL) return napi_invalid_arg;
  if (object->kind != K_OBJECT) return napi_object_expected;
  for (size_t i = 0; i < object->property_count; ++i) {
    if (strcmp(object->properties[i].name, utf8name) == 0) {
      object->properties[i].value = value;
      return napi_ok;
    }
  }
  /* An object has room for four properties. A fifth distinct name fails here, and the module turns
     that status into a thrown "Failed to register export" error. */
  if (object->property_count == sizeof object->properties / sizeof object->properties[0]) return napi_generic_failure;
  object->properties[object->property_count].name = strdup(utf8name);
  object->properties[object->property_count].value = value;
  object->property_count++;
  return napi_ok;
}

/* `argc` goes in as the capacity of `argv` and comes out as the number of arguments really passed.
   Slots beyond those are filled with undefined: with capacity 2 and one argument, argv[1] is
   undefined and *argc becomes 1. */
napi_status napi_get_cb_info(napi_env env, napi_callback_info info, size_t* argc, napi_value* argv,
                             napi_value* this_arg, void** data) {
  if (env == NULL || info == NULL) return napi_invalid_arg;
  if (argv != NULL) {
    if (argc == NULL) return napi_invalid_arg;
    for (size_t i = 0; i < *argc; ++i) argv[i] = i < info->argc ? info->argv[i] : env->undefined;
  }
  /* Written only after the loop above, which still needs the capacity it held. */
  if (argc != NULL) *argc = info->argc;
  if (this_arg != NULL) *this_arg = info->receiver;
  if (data != NULL) *data = info->data;
  return napi_ok;
}

napi_status napi_create_uint32(napi_env env, uint32_t value, napi_value* result) {
  if (env == NULL || result == NULL) return napi_invalid_arg;
  *result = number(value);
  return napi_ok;
}

napi_status napi_is_typedarray(napi_env env, napi_value value, bool* result) {
  if (env == NULL || value == NULL || result == NULL) return napi_invalid_arg;
  *result = value->kind == K_TYPEDARRAY;
  return napi_ok;
}

/* Each output is optional, and NULL skips it. `length` is in elements, not bytes. */
napi_status napi_get_typedarray_info(napi_env env, napi_value typedarray, napi_typedarray_type* type, size_t* length,
                                     void** data, napi_value* arraybuffer, size_t* byte_offset) {
  if (env == NULL || typedarray == NULL) return napi_invalid_arg;
  if (typedarray->kind != K_TYPEDARRAY) return napi_invalid_arg;
  if (type != NULL) *type = typedarray->array_type;
  if (length != NULL) *length = typedarray->elements;
  /* As in Node.js: the data pointer is the view's first element. */
  if (data != NULL) *data = typedarray->data + typedarray->byte_offset;
  if (arraybuffer != NULL) *arraybuffer = new_value(K_OBJECT);
  if (byte_offset != NULL) *byte_offset = typedarray->byte_offset;
  return napi_ok;
}

/* Typed arrays and errors fall to the default and report as objects, as `typeof` does in
   JavaScript; telling a typed array apart takes napi_is_typedarray. */
napi_status napi_typeof(napi_env env, napi_value value, napi_valuetype* result) {
  if (env == NULL || value == NULL || result == NULL) return napi_invalid_arg;
  switch (value->kind) {
    case K_UNDEFINED: *result = napi_undefined; break;
    case K_NULL: *result = napi_null; break;
    case K_BOOLEAN: *result = napi_boolean; break;
    case K_NUMBER: *result = napi_number; break;
    case K_STRING: *result = napi_string; break;
    case K_FUNCTION: *result = napi_function; break;
    default: *result = napi_object; break;
  }
  return napi_ok;
}

napi_status napi_get_value_string_utf8(napi_env env, napi_value value, char* buf, size_t bufsize, size_t* result) {
  if (env == NULL || value == NULL) return napi_invalid_arg;
  if (value->kind != K_STRING) return napi_string_expected;
  /* Without a buffer this is a size query: the result is the length without the terminator, so a
     caller must allocate one byte more. */
  if (buf == NULL) {
    if (result == NULL) return napi_invalid_arg;
    *result = value->length;
    return napi_ok;
  }
  size_t n = 0;
  if (bufsize > 0) {
    /* One byte is kept for the terminator, and longer text is cut. For 9 bytes of text and a
       bufsize of 5, n is 4 and buf[4] gets the NUL. A bufsize of 0 writes nothing and reports 0. */
    n = value->length < bufsize - 1 ? value->length : bufsize - 1;
    memcpy(buf, value->bytes, n);
    buf[n] = '\0';
  }
  if (result != NULL) *result = n;
  return napi_ok;
}

/* ECMAScript's ToUint32, which Node-API applies to a number. */
static uint32_t to_uint32(double x) {
  /* NaN and the infinities become 0. Otherwise the fraction is dropped and the rest reduced modulo
     2^32; fmod keeps the sign, hence the correction below. For -1.0, t is -1 and then 4294967295;
     for 2^32 + 5.75 it is 5. */
  if (!isfinite(x)) return 0;
  double t = fmod(trunc(x), 4294967296.0);
  if (t < 0) t += 4294967296.0;
  return (uint32_t)t;
}

/* Does not coerce other kinds: a string such as "7" gives napi_number_expected, which is what the
   refusal checks for a bad state depend on. */
napi_status napi_get_value_uint32(napi_env env, napi_value value, uint32_t* result) {
  if (env == NULL || value == NULL || result == NULL) return napi_invalid_arg;
  if (value->kind != K_NUMBER) return napi_number_expected;
  *result = to_uint32(value->number);
  return napi_ok;
}

napi_status napi_is_exception_pending(napi_env env, bool* result) {
  if (env == NULL || result == NULL) return napi_invalid_arg;
  *result = env->pending != NULL;
  return napi_ok;
}

/* With nothing pending the result is undefined, not NULL, and the status is still napi_ok. */
napi_status napi_get_and_clear_last_exception(napi_env env, napi_value* result) {
  if (env == NULL || result == NULL) return napi_invalid_arg;
  *result = env->pending != NULL ? env->pending : env->undefined;
  env->pending = NULL;
  return napi_ok;
}

napi_status napi_throw(napi_env env, napi_value error) {
  if (env == NULL || error == NULL) return napi_invalid_arg;
  /* The first exception stays and the new one is dropped, so a second throw cannot hide the
     original cause. */
  if (env->pending != NULL) return napi_pending_exception;
  env->pending = error;
  return napi_ok;
}

napi_status napi_create_string_utf8(napi_env env, const char* str, size_t length, napi_value* result) {
  /* A NULL `str` is accepted only with length 0 and gives an empty string; NAPI_AUTO_LENGTH is not
     0, so strlen never sees NULL. */
  if (env == NULL || result == NULL || (str == NULL && length != 0)) return napi_invalid_arg;
  if (length == NAPI_AUTO_LENGTH) length = strlen(str);
  *result = string_n(str != NULL ? str : "", length);
  return napi_ok;
}

/* `code` is optional, and an error made without it has no such property, which expect_refusal then
   prints as "(none)". */
napi_status napi_create_error(napi_env env, napi_value code, napi_value msg, napi_value* result) {
  if (env == NULL || msg == NULL || result == NULL) return napi_invalid_arg;
  if (msg->kind != K_STRING) return napi_string_expected;
  if (code != NULL && code->kind != K_STRING) return napi_string_expected;
  napi_value e = new_value(K_ERROR);
  e->properties[e->property_count++] = (struct property){"message", msg};
  if (code != NULL) e->properties[e->property_count++] = (struct property){"code", code};
  *result = e;
  return napi_ok;
}

/* ---- the reference and the checks ----------------------------------------- */

static uint32_t reference(uint32_t polynomial, uint32_t previous, const uint8_t* data, size_t length) {
  /* The register is inverted on the way in and out, so `previous` and the result are finished
     checksums and one call's result can start the next. Empty input returns `previous` unchanged. */
  uint32_t reg = ~previous;
  for (size_t i = 0; i < length; ++i) {
    reg ^= data[i];
    /* Shifts out one bit at a time, lowest first. `0u - (reg & 1u)` is all ones when that bit is
       set and zero when not, so the polynomial is applied without a branch. */
    for (int bit = 0; bit < 8; ++bit) reg = (reg >> 1) ^ (polynomial & (0u - (reg & 1u)));
  }
  return ~reg;
}

/* Indexed alongside kNames, kCheck and the `functions` array: 0 is crc32 and 1 is crc32c in each.
   A change of order must be made in all of them. */
static const uint32_t kPolynomials[2] = {HWCRC_TEST_CRC32_POLYNOMIAL, HWCRC_TEST_CRC32C_POLYNOMIAL};
static const char* const kNames[2] = {"crc32", "crc32c"};

/* An xorshift generator. A state of zero would yield zeros for good, so the seed must not be zero. */
static uint64_t next_random(uint64_t* state) {
  uint64_t x = *state;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return *state = x;
}

/* Calls a function the module exported; the result, or NULL if it threw. */
static napi_value call(napi_env env, napi_value function, size_t argc, napi_value* argv) {
  /* Passes undefined as the receiver, and the data pointer the function was created with. */
  struct napi_callback_info__ info = {argc, argv, env->undefined, function->callback_data};
  return function->callback(env, &info);
}

/* A checksum that must succeed: its value, checked to be a whole uint32. */
static uint32_t checksum(napi_env env, napi_value function, size_t argc, napi_value* argv) {
  napi_value r = call(env, function, argc, argv);
  CHECK(env, r != NULL && env->pending == NULL, "%s threw", function->bytes);
  if (r == NULL || env->pending != NULL) {
    /* Clears the exception after it has been counted, so that the next call starts clean and one
       failure does not spill into later checks. */
    env->pending = NULL;
    return 0;
  }
  CHECK(env, r->kind == K_NUMBER, "%s returned a non-number", function->bytes);
  return (uint32_t)r->number;
}

/* Expects the callback to return NULL and leave an error with exactly this code and message. The
   pending exception is taken away before it is examined, so the environment is clean for the next
   call even when a check fails. */
static void expect_refusal(napi_env env, napi_value function, size_t argc, napi_value* argv, const char* code,
                           const char* message, const char* what) {
  napi_value r = call(env, function, argc, argv);
  CHECK(env, r == NULL, "%s: %s returned a value", what, function->bytes);
  napi_value e = env->pending;
  env->pending = NULL;
  CHECK(env, e != NULL && e->kind == K_ERROR, "%s: nothing thrown", what);
  if (e == NULL || e->kind != K_ERROR) return;
  napi_value c = property_of(e, "code");
  napi_value m = property_of(e, "message");
  CHECK(env, c != NULL && strcmp(c->bytes, code) == 0, "%s: code %s, expected %s", what, c ? c->bytes : "(none)", code);
  /* Compares the length first and then the bytes, so a message with extra text, or one cut short,
     does not pass. */
  CHECK(env, m != NULL && m->length == strlen(message) && memcmp(m->bytes, message, m->length) == 0,
        "%s: message \"%s\", expected \"%s\"", what, m ? m->bytes : "(none)", message);
}

/* Requires exactly two exports, in the order of kNames, each a function whose own name matches its
   property. Returns NULL when there is nothing callable at `index`. */
static napi_value function_named(napi_env env, napi_value exports, size_t index) {
  CHECK(env, exports->property_count == 2, "exports has %zu properties", exports->property_count);
  if (index >= exports->property_count) return NULL;
  struct property p = exports->properties[index];
  CHECK(env, strcmp(p.name, kNames[index]) == 0, "export %zu is %s, expected %s", index, p.name, kNames[index]);
  CHECK(env, p.value->kind == K_FUNCTION, "export %s is not a function", p.name);
  CHECK(env, strcmp(p.value->bytes, p.name) == 0, "function %s is named %s", p.name, p.value->bytes);
  return p.value->kind == K_FUNCTION ? p.value : NULL;
}

static void check_environment(napi_env env, napi_value exports) {
  napi_value functions[2];
  for (size_t k = 0; k < 2; ++k) functions[k] = function_named(env, exports, k);
  /* The checks below call both functions, so without either the environment is given up; the
     reason has been counted already. */
  if (functions[0] == NULL || functions[1] == NULL) return;

  /* Known values, as a string and as bytes, and empty input. */
  static const uint32_t kCheck[2] = {0xCBF43926u, 0xE3069283u};
  uint8_t digits[9];
  /* Nine bytes without a terminator: the array goes to the module as a view with an explicit
     length. */
  memcpy(digits, "123456789", 9);
  for (size_t k = 0; k < 2; ++k) {
    napi_value s = string_n("123456789", 9);
    napi_value b = typed_array(napi_uint8_array, digits, 0, 9);
    /* The expected values are constants, so these checks do not depend on reference() being right. */
    CHECK(env, checksum(env, functions[k], 1, &s) == kCheck[k], "%s of the digits as a string", kNames[k]);
    CHECK(env, checksum(env, functions[k], 1, &b) == kCheck[k], "%s of the digits as bytes", kNames[k]);
    napi_value empty[2] = {string_n("", 0), number(0xDEADBEEFu)};
    CHECK(env, checksum(env, functions[k], 1, empty) == 0, "%s of nothing", kNames[k]);
    /* The second argument is the checksum so far. With no bytes to add, it must come back exactly,
       and a 32-bit value with the top bit set also shows that it is not returned as signed. */
    CHECK(env, checksum(env, functions[k], 2, empty) == 0xDEADBEEFu, "%s of nothing keeps the state", kNames[k]);
    /* A NUL inside a string is a byte like any other. */
    napi_value nul = string_n("a\0b", 3);
    CHECK(env, checksum(env, functions[k], 1, &nul) == reference(kPolynomials[k], 0, (const uint8_t*)"a\0b", 3),
          "%s of a string holding U+0000", kNames[k]);
  }

  /* Random lengths, alignments and states, against the reference; and each
     split of the data continues to the same result. */
  uint64_t rng = 0x9E3779B97F4A7C15ull * (uint64_t)(env->id + 1);
  /* The furthest byte a view can reach is index 4109, from offset 15 and length 4095, which lies
     within the 4160 allocated. */
  enum { kMax = 4096, kSlack = 64 };
  uint8_t* buffer = malloc(kMax + kSlack);
  if (buffer == NULL) abort();
  for (int round = 0; round < 200; ++round) {
    for (size_t i = 0; i < kMax + kSlack; ++i) buffer[i] = (uint8_t)next_random(&rng);
    /* The first 100 rounds use 0 to 299 bytes, to dwell on short inputs and tails; the others go
       up to 4095. */
    size_t length = (size_t)(next_random(&rng) % (round < 100 ? 300 : kMax));
    size_t offset = (size_t)(next_random(&rng) % 16);
    uint32_t state = (uint32_t)next_random(&rng);
    /* Half of the rounds, by chance, pass undefined as the state, which must act like a state of
       0. */
    int with_state = (int)(next_random(&rng) & 1);
    /* Can be 0 or the full length, so either part of the split may be empty. */
    size_t split = length == 0 ? 0 : (size_t)(next_random(&rng) % (length + 1));
    for (size_t k = 0; k < 2; ++k) {
      const uint32_t start = with_state ? state : 0;
      const uint32_t expected = reference(kPolynomials[k], start, buffer + offset, length);
      /* Random bytes go in only as a typed array, since they need not be valid UTF-8. */
      napi_value args[2] = {typed_array(napi_uint8_array, buffer, offset, length),
                            with_state ? number(state) : env->undefined};
      const uint32_t got = checksum(env, functions[k], 2, args);
      CHECK(env, got == expected, "%s of %zu bytes at offset %zu from %08x: %08x, expected %08x", kNames[k], length,
            offset, start, got, expected);
      napi_value first[2] = {typed_array(napi_uint8_array, buffer, offset, split), args[1]};
      napi_value rest[2] = {typed_array(napi_uint8_array, buffer, offset + split, length - split), NULL};
      /* Filled in afterwards because it is the checksum of the first part, which starts from the
         same state as the whole. */
      rest[1] = number(checksum(env, functions[k], 2, first));
      CHECK(env, checksum(env, functions[k], 2, rest) == expected, "%s split at %zu of %zu", kNames[k], split, length);
    }
  }
  free(buffer);

  /* States go through ToUint32. */
  uint8_t byte = 0x61;
  /* The byte is a view of a local variable, valid because each call finishes before this function
     returns. */
  napi_value coerced[2] = {typed_array(napi_uint8_array, &byte, 0, 1), number(-1.0)};
  CHECK(env, checksum(env, functions[0], 2, coerced) == reference(kPolynomials[0], 0xFFFFFFFFu, &byte, 1),
        "state -1 is 0xFFFFFFFF");
  coerced[1] = number(4294967296.0 + 5.75);
  CHECK(env, checksum(env, functions[0], 2, coerced) == reference(kPolynomials[0], 5, &byte, 1),
        "state 2^32 + 5.75 is 5");

  /* Refusals. */
  static const char kInput[] = "Value is none of these types `Uint8Array`, `string`, ";
  for (size_t k = 0; k < 2; ++k) {
    napi_value n = number(42);
    expect_refusal(env, functions[k], 1, &n, "InvalidArg", kInput, "a number as input");
    expect_refusal(env, functions[k], 0, NULL, "InvalidArg", kInput, "no input");
    /* The same nine bytes as before, seen through another element type, so only the type can be
       the reason for the refusal. */
    napi_value wide = typed_array(napi_int8_array, digits, 0, 9);
    expect_refusal(env, functions[k], 1, &wide, "InvalidArg", kInput, "an Int8Array");
    napi_value bad_state[2] = {string_n("abc", 3), string_n("7", 1)};
    expect_refusal(env, functions[k], 2, bad_state, "NumberExpected",
                   "Failed to convert napi value String into type `unsigned 32-bit integer`", "a string as state");
    /* When both arguments are wrong the error must be about the input, which fixes the order in
       which they are reported. */
    napi_value both_bad[2] = {number(1), string_n("7", 1)};
    expect_refusal(env, functions[k], 2, both_bad, "InvalidArg", kInput, "both arguments wrong");

    /* An exception already pending stays the one that is seen. */
    napi_value earlier = new_value(K_OBJECT);
    /* Set by hand before the call, whose input would itself be refused. Comparing pointers
       afterwards shows that the very same object is still pending, not an equal one. */
    env->pending = earlier;
    CHECK(env, call(env, functions[k], 1, &n) == NULL, "%s returned a value with an exception pending", kNames[k]);
    CHECK(env, env->pending == earlier, "%s replaced the pending exception", kNames[k]);
    env->pending = NULL;
  }
}

/* ---- two environments at once ---------------------------------------------- */

typedef napi_value (*register_fn)(napi_env, napi_value);

/* Written by main before any thread is created and only read after that, so it needs no lock. */
static register_fn module_entry;
static pthread_barrier_t start_together;

static void* run_environment(void* arg) {
  struct napi_env__* env = arg;
  napi_value exports = new_value(K_OBJECT);
  /* Holds each thread until both have arrived, so that the two first calls of the entry overlap as
     closely as possible and exercise its initialisation gate. */
  pthread_barrier_wait(&start_together);
  /* The entry must return the object it was given: a NULL or a replacement would mean that the
     exports were not installed on it. */
  napi_value returned = module_entry(env, exports);
  CHECK(env, returned == exports, "the entry returned another object");
  CHECK(env, env->pending == NULL, "the entry threw");
  check_environment(env, exports);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s MODULE %s\n", argv[0], kPathUsage);
    return 2;
  }
  /* Must come before dlopen, because loading the module already runs its initialisers. */
  if (path_prepare(argv[2]) != 0) return 1;

  /* RTLD_NOW resolves the module's function imports at once, so a Node-API function this host does
     not provide fails here and not in the middle of a check. */
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) {
    fprintf(stderr, "FAIL: dlopen: %s\n", dlerror());
    return 1;
  }
  module_entry = (register_fn)dlsym(module, "napi_register_module_v1");
  if (module_entry == NULL) {
    fprintf(stderr, "FAIL: napi_register_module_v1 not found: %s\n", dlerror());
    return 1;
  }

  enum { kThreads = 2 };
  struct napi_env__ envs[kThreads];
  pthread_t threads[kThreads];
  /* The count must equal the number of threads started below; with fewer, those waiting would
     never be released. */
  pthread_barrier_init(&start_together, NULL, kThreads);
  for (int i = 0; i < kThreads; ++i) {
    envs[i] = (struct napi_env__){.id = i, .pending = NULL, .undefined = new_value(K_UNDEFINED)};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    /* One MiB, set explicitly because musl's default thread stack is much smaller than glibc's. */
    pthread_attr_setstacksize(&attr, 1 << 20);
    if (pthread_create(&threads[i], &attr, run_environment, &envs[i]) != 0) {
      fprintf(stderr, "FAIL: pthread_create\n");
      /* Returning from main ends the process, including a thread already waiting at the barrier. */
      return 1;
    }
    pthread_attr_destroy(&attr);
  }
  /* `envs` lies on this stack, so both threads must finish before main returns. Joining also makes
     the failure count final for them. */
  for (int i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);

  /* Runs after the checks, and a refusal counts as one more failure, so correct checksums alone do
     not make the run pass. */
  if (path_confirm() != 0) atomic_fetch_add(&failures, 1);
  unsigned n = atomic_load(&failures);
  printf("%s: %s path, %d environments: %s\n", argv[1], argv[2], kThreads, n == 0 ? "ok" : "FAILED");
  /* Exit status 0 means that each check passed and 1 a failure; 2 is kept for wrong usage. */
  return n == 0 ? 0 : 1;
}
