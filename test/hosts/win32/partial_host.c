/* A host with only some of Node-API: the three functions the module needs to
   make and throw an error. Loaded there, the module must not crash: its
   initialisation throws an error naming the first function it lacks, and
   returns no exports. Built three ways from this file:
     partial_host.exe          exports the functions itself, as node.exe does
     libnode.dll               exports them, as a Node.js built as a DLL does
     partial_libnode_host.exe  exports nothing, and loads libnode.dll first
   partial_host.exe MODULE, partial_libnode_host.exe MODULE */
#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef void* napi_env;
typedef void* napi_value;
typedef napi_value (*register_module)(napi_env, napi_value);
typedef const char* (*thrown_text)(void);

#ifndef LOADS_LIBNODE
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

static const char* own_thrown(void) { return thrown; }
#endif

#ifdef LIBNODE_DLL
__declspec(dllexport) const char* partial_host_thrown(void) { return own_thrown(); }
#else
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s MODULE\n", argv[0]);
    return 2;
  }
#ifdef LOADS_LIBNODE
  HMODULE libnode = LoadLibraryA("libnode.dll");
  thrown_text get_thrown = libnode ? (thrown_text)(void*)GetProcAddress(libnode, "partial_host_thrown") : NULL;
  if (get_thrown == NULL) {
    printf("FAIL: no libnode.dll beside the host (error %lu)\n", GetLastError());
    return 1;
  }
  const char* label = "partial libnode.dll";
#else
  thrown_text get_thrown = own_thrown;
  const char* label = "partial host";
#endif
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
  if (strcmp(get_thrown(), expected) != 0) {
    printf("FAIL: thrown \"%s\", expected \"%s\"\n", get_thrown(), expected);
    return 1;
  }
  printf("ok %s: %s\n", label, get_thrown());
  return 0;
}
#endif
