// The Node-API of the process that loaded the module. A Windows import names
// its DLL, and Node.js is node.exe, a renamed copy of it, an application that
// embeds it, or a libnode.dll: an import from node.exe would tie the module to
// the first. So the module imports no Node-API at all. The build declares the
// functions __declspec(dllimport), which makes every call go through a
// pointer named __imp_<function>, as through an import table; those pointers
// are defined here, and filled when the module is loaded, from the first of
// the process's modules that exports Node-API.
//
// This file calls no Node-API function by name, so its definitions of the
// pointers never meet the compiler's own references to them.
#define WIN32_LEAN_AND_MEAN
#include <node_api.h>
#include <windows.h>

#include "support/platform.h"

// Every Node-API function the module calls. One missing here fails the link
// (an undefined __imp_ symbol); the artifact check refuses any that is not
// in the Node-API version the module is built for.
#define HWCRC_NODE_API_FUNCTIONS(X)    \
  X(napi_create_error)                 \
  X(napi_create_function)              \
  X(napi_create_string_utf8)           \
  X(napi_create_uint32)                \
  X(napi_get_and_clear_last_exception) \
  X(napi_get_cb_info)                  \
  X(napi_get_typedarray_info)          \
  X(napi_get_value_string_utf8)        \
  X(napi_get_value_uint32)             \
  X(napi_is_exception_pending)         \
  X(napi_is_typedarray)                \
  X(napi_set_named_property)           \
  X(napi_throw)                        \
  X(napi_typeof)

extern "C" {
#define HWCRC_SLOT(name) FARPROC __imp_##name;
HWCRC_NODE_API_FUNCTIONS(HWCRC_SLOT)
#undef HWCRC_SLOT
}

namespace hwcrc {
namespace {

// The names, one after another, each ending in NUL, in a section of their
// own, where the artifact check reads them.
#define HWCRC_NAME(name) #name "\0"
__attribute__((section(".napi"), used)) const char node_api_names[] = HWCRC_NODE_API_FUNCTIONS(HWCRC_NAME);
#undef HWCRC_NAME

#define HWCRC_SLOT_ADDRESS(name) &__imp_##name,
FARPROC* const node_api_slots[] = {HWCRC_NODE_API_FUNCTIONS(HWCRC_SLOT_ADDRESS)};
#undef HWCRC_SLOT_ADDRESS

// The outcome of binding, set once while the module is loaded, before any
// environment can initialise it: null when every pointer is filled, else why.
const char* binding_failure = nullptr;
char binding_failure_text[160];

void describe_missing(const char* name) {
  constexpr char kPrefix[] = "the process has no Node-API function ";
  size_t at = 0;
  for (size_t i = 0; kPrefix[i] != '\0'; ++i) binding_failure_text[at++] = kPrefix[i];
  for (size_t i = 0; name[i] != '\0' && at + 1 < sizeof(binding_failure_text); ++i) {
    binding_failure_text[at++] = name[i];
  }
  binding_failure_text[at] = '\0';
  binding_failure = binding_failure_text;
}

// Node-API's exporter: the executable (node.exe under any name, or an
// application linked with Node.js), else a Node.js DLL the process loaded.
// Only modules already loaded are looked at: nothing is loaded here.
HMODULE find_host() {
  const HMODULE candidates[] = {GetModuleHandleW(nullptr), GetModuleHandleW(L"libnode.dll"),
                                GetModuleHandleW(L"node.dll")};
  for (HMODULE module : candidates) {
    if (module != nullptr && GetProcAddress(module, node_api_names) != nullptr) return module;
  }
  return nullptr;
}

void bind_node_api() {
  HMODULE host = find_host();
  if (host == nullptr) {
    binding_failure = "no module of the process exports Node-API";
    return;
  }
  const char* name = node_api_names;
  for (FARPROC* slot : node_api_slots) {
    *slot = GetProcAddress(host, name);
    if (*slot == nullptr && binding_failure == nullptr) describe_missing(name);
    while (*name != '\0') ++name;
    ++name;
  }
}

template <typename Function>
Function* slot_as(FARPROC slot) {
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(slot));
}

}  // namespace

bool node_api_bound(napi_env env) {
  if (binding_failure == nullptr) return true;
  // Kept loaded as after a first initialisation: the allocator set itself up
  // when the module was loaded.
  pin_module();
  // Thrown with whatever the host does have, so that the loader can name the
  // cause; without those, the module exports nothing.
  auto create_string = slot_as<decltype(napi_create_string_utf8)>(__imp_napi_create_string_utf8);
  auto create_error = slot_as<decltype(napi_create_error)>(__imp_napi_create_error);
  auto throw_value = slot_as<decltype(napi_throw)>(__imp_napi_throw);
  if (create_string == nullptr || create_error == nullptr || throw_value == nullptr) return false;
  napi_value message = nullptr;
  napi_value error = nullptr;
  if (create_string(env, binding_failure, NAPI_AUTO_LENGTH, &message) == napi_ok &&
      create_error(env, nullptr, message, &error) == napi_ok) {
    throw_value(env, error);
  }
  return false;
}

}  // namespace hwcrc

// Binds while the loader holds its lock: GetModuleHandleW and GetProcAddress
// load nothing, so they are safe there, and every initialisation, on any
// thread, comes after.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) hwcrc::bind_node_api();
  return TRUE;
}
