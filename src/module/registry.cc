#include "module/registry.h"

#include "support/alloc.h"
#include "support/platform.h"

namespace hwcrc {
namespace {

// Constant-initialised, so it exists before any initialiser or entry runs and
// needs no constructor or destructor of its own; the list grows on demand.
// Its lock is the platform's.
struct ExportRegistry {
  ExportEntry* entries = nullptr;
  size_t size = 0;
  size_t capacity = 0;
};

constinit ExportRegistry registry;

class ExclusiveLock {
 public:
  ExclusiveLock() { lock_export_registry(); }
  ~ExclusiveLock() { unlock_export_registry(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
};

}  // namespace

void register_export(const char* name, size_t name_length, ExportCreator creator) {
  ExclusiveLock hold;
  if (registry.size == registry.capacity) {
    const size_t capacity = registry.capacity == 0 ? 4 : registry.capacity * 2;
    registry.entries =
        static_cast<ExportEntry*>(reallocate(registry.entries, capacity * sizeof(ExportEntry), alignof(ExportEntry)));
    registry.capacity = capacity;
  }
  registry.entries[registry.size++] = ExportEntry{name, name_length, creator};
}

void walk_export_registry(void (*visit)(const ExportEntry& entry, void* context), void* context) {
  ExclusiveLock hold;
  for (size_t i = 0; i < registry.size; ++i) visit(registry.entries[i], context);
}

size_t export_registry_size() {
  ExclusiveLock hold;
  return registry.size;
}

}  // namespace hwcrc
