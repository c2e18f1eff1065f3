#include "module/registry.h"

#include <pthread.h>

#include "support/alloc.h"

namespace hwcrc {
namespace {

// Constant-initialised, so it exists before any initialiser or entry runs and
// needs no constructor or destructor of its own; the list grows on demand.
struct ExportRegistry {
  pthread_rwlock_t lock = PTHREAD_RWLOCK_INITIALIZER;
  ExportEntry* entries = nullptr;
  size_t size = 0;
  size_t capacity = 0;
};

constinit ExportRegistry registry;

class ExclusiveLock {
 public:
  explicit ExclusiveLock(pthread_rwlock_t* lock) : lock_(lock) { pthread_rwlock_wrlock(lock_); }
  ~ExclusiveLock() { pthread_rwlock_unlock(lock_); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  pthread_rwlock_t* lock_;
};

}  // namespace

void register_export(const char* name, size_t name_length, ExportCreator creator) {
  ExclusiveLock hold(&registry.lock);
  if (registry.size == registry.capacity) {
    const size_t capacity = registry.capacity == 0 ? 4 : registry.capacity * 2;
    registry.entries =
        static_cast<ExportEntry*>(reallocate(registry.entries, capacity * sizeof(ExportEntry), alignof(ExportEntry)));
    registry.capacity = capacity;
  }
  registry.entries[registry.size++] = ExportEntry{name, name_length, creator};
}

void walk_export_registry(void (*visit)(const ExportEntry& entry, void* context), void* context) {
  ExclusiveLock hold(&registry.lock);
  for (size_t i = 0; i < registry.size; ++i) visit(registry.entries[i], context);
}

size_t export_registry_size() {
  ExclusiveLock hold(&registry.lock);
  return registry.size;
}

}  // namespace hwcrc
