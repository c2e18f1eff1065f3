// The Node-API floor: the argument work a checksum callback cannot avoid,
// with no checksum. `call` makes exactly the calls a checksum callback makes
// for a Uint8Array and a number: napi_get_cb_info, napi_is_typedarray,
// napi_get_typedarray_info, napi_typeof, napi_get_value_uint32 and
// napi_create_uint32, and returns the number it was given. `args` is thinner:
// it reads the view and the type of the second argument but not its value.
// `string` does the same for a string, including the two-call UTF-8 copy into
// a buffer of the exact size plus one byte that is freed before returning.
// `empty` is a function that does nothing at all.
#include <node_api.h>
#include <stdint.h>
#include <stdlib.h>

static napi_value return_zero(napi_env env) {
  napi_value result;
  napi_create_uint32(env, 0, &result);
  return result;
}

// The argument work of a call with a view: both arguments fetched, the first
// looked at as a typed array, the type of the second read (and returned).
static inline napi_valuetype view_arguments(napi_env env, napi_callback_info info, napi_value argv[2]) {
  size_t argc = 2;
  napi_value receiver;
  napi_get_cb_info(env, info, &argc, argv, &receiver, NULL);
  bool is_typed_array = false;
  napi_is_typedarray(env, argv[0], &is_typed_array);
  if (is_typed_array) {
    napi_typedarray_type type;
    size_t length;
    void* data;
    napi_value array_buffer;
    size_t offset;
    napi_get_typedarray_info(env, argv[0], &type, &length, &data, &array_buffer, &offset);
  }
  napi_valuetype second;
  napi_typeof(env, argv[1], &second);
  return second;
}

static napi_value floor_args(napi_env env, napi_callback_info info) {
  napi_value argv[2];
  view_arguments(env, info, argv);
  return return_zero(env);
}

static napi_value floor_call(napi_env env, napi_callback_info info) {
  napi_value argv[2];
  napi_valuetype second = view_arguments(env, info, argv);
  uint32_t state = 0;
  if (second == napi_number) napi_get_value_uint32(env, argv[1], &state);
  napi_value result;
  napi_create_uint32(env, state, &result);
  return result;
}

static napi_value floor_string(napi_env env, napi_callback_info info) {
  size_t argc = 2;
  napi_value argv[2];
  napi_value receiver;
  napi_get_cb_info(env, info, &argc, argv, &receiver, NULL);
  bool is_typed_array = false;
  napi_is_typedarray(env, argv[0], &is_typed_array);
  napi_valuetype first;
  napi_typeof(env, argv[0], &first);
  if (first == napi_string) {
    size_t length = 0;
    napi_get_value_string_utf8(env, argv[0], NULL, 0, &length);
    char* copy = malloc(length + 1);
    size_t written = 0;
    napi_get_value_string_utf8(env, argv[0], copy, length + 1, &written);
    // Touch the copy so the compiler cannot drop it.
    volatile char sink = written ? copy[written - 1] : 0;
    (void)sink;
    free(copy);
  }
  napi_valuetype second;
  napi_typeof(env, argv[1], &second);
  return return_zero(env);
}

static napi_value floor_empty(napi_env env, napi_callback_info info) {
  (void)env;
  (void)info;
  return NULL;
}

static void export_function(napi_env env, napi_value exports, const char* name, napi_callback callback) {
  napi_value function;
  napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, NULL, &function);
  napi_set_named_property(env, exports, name, function);
}

NAPI_MODULE_INIT() {
  export_function(env, exports, "call", floor_call);
  export_function(env, exports, "args", floor_args);
  export_function(env, exports, "string", floor_string);
  export_function(env, exports, "empty", floor_empty);
  return exports;
}
