/* Included ahead of every source file of a glibc build. glibc 2.34 moved the
   pthread and dl functions into libc.so.6 under new symbol versions; a build
   against a newer glibc would bind to those and refuse to load on an older
   one. Binding to the versions these functions had before keeps the module
   loading on glibc 2.28, the oldest that Node.js supports; the newer glibc
   still carries them. */
#ifndef HWCRC_GLIBC_FLOOR_H
#define HWCRC_GLIBC_FLOOR_H

#if defined(__x86_64__)
#define HWCRC_GLIBC_BASE "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define HWCRC_GLIBC_BASE "GLIBC_2.17"
#elif defined(__arm__) && defined(__ARM_EABI__)
#define HWCRC_GLIBC_BASE "GLIBC_2.4"
#elif defined(__s390x__)
#define HWCRC_GLIBC_BASE "GLIBC_2.2"
#else
#error "no glibc base version known for this architecture"
#endif

#define HWCRC_GLIBC_BIND(name) __asm__(".symver " #name "," #name "@" HWCRC_GLIBC_BASE);

HWCRC_GLIBC_BIND(pthread_key_create)
HWCRC_GLIBC_BIND(pthread_key_delete)
HWCRC_GLIBC_BIND(pthread_getspecific)
HWCRC_GLIBC_BIND(pthread_setspecific)
HWCRC_GLIBC_BIND(pthread_once)
HWCRC_GLIBC_BIND(pthread_rwlock_init)
HWCRC_GLIBC_BIND(pthread_rwlock_destroy)
HWCRC_GLIBC_BIND(pthread_rwlock_rdlock)
HWCRC_GLIBC_BIND(pthread_rwlock_wrlock)
HWCRC_GLIBC_BIND(pthread_rwlock_unlock)
HWCRC_GLIBC_BIND(pthread_mutexattr_init)
HWCRC_GLIBC_BIND(pthread_mutexattr_settype)
HWCRC_GLIBC_BIND(pthread_mutexattr_destroy)
HWCRC_GLIBC_BIND(dlopen)
HWCRC_GLIBC_BIND(dlsym)
HWCRC_GLIBC_BIND(dlclose)
HWCRC_GLIBC_BIND(dlerror)

#undef HWCRC_GLIBC_BIND
#undef HWCRC_GLIBC_BASE

#endif
