/* A DLL the artifact check must refuse. It exports a symbol of its own, and
   built the way the module must not be (-shared-libgcc) its thread-local
   comes from libgcc's DLL, as CMake's default C++ link made happen once. It
   imports a Node-API function from node.exe by name, as the module once did,
   which loads only into a process of that name; the smoke run links it once
   so and once delay-loaded. Among the functions it says it binds from its
   host is one that Node-API lacks. */
__thread int calls;

__declspec(dllimport) int napi_create_uint32(void* env, unsigned value, void** result);

__attribute__((section(".napi"), used)) static const char node_api_names[] =
    "napi_create_uint32\0napi_not_a_function\0";

__declspec(dllexport) int hwcrc_extra_export(void) {
  void* value;
  return napi_create_uint32(0, (unsigned)++calls, &value);
}
