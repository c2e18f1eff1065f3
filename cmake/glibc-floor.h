/* Included ahead of every source file of a glibc build. glibc 2.34 moved the
   pthread and dl functions into libc.so.6 under new symbol versions; a build
   against a newer glibc would bind to those and refuse to load on an older
   one. Binding to the versions these functions had before keeps the module
   loading on the oldest glibc that Node.js supports (GLIBC_FLOOR in
   release/targets.js, which the artifact check holds every binary to); the
   newer glibc still carries them. Their version before is the processor's
   base one, HWCRC_GLIBC_BASE, given by the build (glibc-floor.cmake). */
#ifndef HWCRC_GLIBC_FLOOR_H
#define HWCRC_GLIBC_FLOOR_H

#ifndef HWCRC_GLIBC_BASE
#error "HWCRC_GLIBC_BASE names the target's base glibc symbol version (cmake/glibc-floor.cmake)"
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
