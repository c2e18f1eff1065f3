/* Test only. What the libstdc++, libgcc_eh and libgcc archives of a glibc
   system call that musl 1.2.3 does not have, so that they can be linked
   against musl into the libstdc++.so.6 a musl build of Bun needs (see
   build-libstdcxx.sh). Each one is the plain form of what glibc does. */
#define _GNU_SOURCE
#include <locale.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <sys/random.h>
#include <time.h>

/* glibc's flag for "no thread was ever started": 0 keeps libstdc++'s
   reference counts atomic. */
char __libc_single_threaded = 0;

unsigned long __getauxval(unsigned long type) { return getauxval(type); }

size_t __strftime_l(char *out, size_t size, const char *format, const struct tm *time, locale_t locale) {
  return strftime_l(out, size, format, time, locale);
}

uint32_t arc4random(void) {
  uint32_t value;
  while (getrandom(&value, sizeof value, 0) != sizeof value) {
  }
  return value;
}

/* No object lookup: libgcc's unwinder then finds the frame tables with
   dl_iterate_phdr, as it does on a glibc older than 2.35. */
struct dl_find_object;
int _dl_find_object(void *address, struct dl_find_object *result) {
  (void)address;
  (void)result;
  return -1;
}

/* thread_local destructors: a list per thread, run by a pthread key's
   destructor when the thread exits. Destructors that register more (a
   thread_local first used in another one's destructor) set the key again,
   and pthread then calls the destructor again. */
struct thread_exit_call {
  void (*destructor)(void *);
  void *object;
  struct thread_exit_call *next;
};
static pthread_key_t thread_exit_key;
static pthread_once_t thread_exit_once = PTHREAD_ONCE_INIT;

static void run_thread_exit_calls(void *head) {
  struct thread_exit_call *call = head;
  while (call != NULL) {
    struct thread_exit_call *next = call->next;
    call->destructor(call->object);
    free(call);
    call = next;
  }
}

static void make_thread_exit_key(void) { pthread_key_create(&thread_exit_key, run_thread_exit_calls); }

int __cxa_thread_atexit_impl(void (*destructor)(void *), void *object, void *dso_handle) {
  (void)dso_handle;
  pthread_once(&thread_exit_once, make_thread_exit_key);
  struct thread_exit_call *call = malloc(sizeof *call);
  if (call == NULL) return -1;
  call->destructor = destructor;
  call->object = object;
  call->next = pthread_getspecific(thread_exit_key);
  return pthread_setspecific(thread_exit_key, call);
}
