/* A host with only part of Node-API: the three functions the module needs to
   make and throw an error, exported by this executable as node.exe exports
   them. Loaded here, the module must not crash: its initialisation throws an
   error naming the first function it lacks, and returns no exports.
     partial_host.exe MODULE */
#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef void* napi_env;
typedef void* napi_value;
typedef napi_value (*register_module)(napi_env, napi_value);

static char made[256];
static char thrown[256];
static int error_token;

__declspec(dllexport) int napi_create_string_utf8(napi_env env, const char* text, size_t length, napi_value* result) {
  (void)env;
  if (length == (size_t)-1) length = strlen(text);
  if (length >= sizeof(made)) length = sizeof(made) - 1;
  memcpy(made, text, length);
  made[length] = '\0';
  *result = made;
  return 0;
}

__declspec(dllexport) int napi_create_error(napi_env env, napi_value code, napi_value message, napi_value* result) {
  (void)env;
  (void)code;
  *result = message == made ? (napi_value)&error_token : NULL;
  return 0;
}

__declspec(dllexport) int napi_throw(napi_env env, napi_value error) {
  (void)env;
  if (error == (napi_value)&error_token) strcpy(thrown, made);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: partial_host MODULE\n");
    return 2;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  if (module == NULL) {
    printf("FAIL: the module did not load (error %lu)\n", GetLastError());
    return 1;
  }
  register_module init = (register_module)(void*)GetProcAddress(module, "napi_register_module_v1");
  if (init == NULL) {
    printf("FAIL: no napi_register_module_v1\n");
    return 1;
  }
  int dummy_exports;
  napi_value result = init((napi_env)&dummy_exports, (napi_value)&dummy_exports);
  const char* expected = "the process has no Node-API function napi_create_function";
  if (result != NULL) {
    printf("FAIL: initialisation gave exports\n");
    return 1;
  }
  if (strcmp(thrown, expected) != 0) {
    printf("FAIL: thrown \"%s\", expected \"%s\"\n", thrown, expected);
    return 1;
  }
  printf("ok partial host: %s\n", thrown);
  return 0;
}
