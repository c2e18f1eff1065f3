/* A shared object the artifact check must refuse: it exports a symbol of its
   own, and built the way the module must not be it imports what the target
   cannot give (an outlined atomic helper that musl lacks; on glibc,
   pthread_key_create at its 2.34 version). */
#include <pthread.h>

static pthread_key_t key;

int hwcrc_extra_export(int* counter) {
  pthread_key_create(&key, 0);
  return __atomic_fetch_add(counter, 1, __ATOMIC_SEQ_CST);
}
