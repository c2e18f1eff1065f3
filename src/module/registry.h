// The process-wide, ordered list of exports. Filled while the shared object
// is loaded, walked by every module initialisation, never shrunk or freed.
#pragma once

#include <node_api.h>
#include <stddef.h>

#include "binding/addon_error.h"

namespace hwcrc {

using ExportCreator = Result<napi_value> (*)(napi_env env);

struct ExportEntry {
  const char* name;    // NUL-terminated, in static storage
  size_t name_length;  // counts the terminator
  ExportCreator creator;
};

// Appends one entry under the registry's lock. Called only by the load-time
// registrations; a creator must never call it.
void register_export(const char* name, size_t name_length, ExportCreator creator);

// Calls `visit` on each entry in order, holding the lock exclusively for the
// whole walk, so walks in different environments never overlap.
void walk_export_registry(void (*visit)(const ExportEntry& entry, void* context), void* context);

// The number of entries, read under the lock.
size_t export_registry_size();

}  // namespace hwcrc
