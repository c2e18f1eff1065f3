/* Test only. Preloaded into a musl process on arm64 (LD_PRELOAD):
   getauxval(AT_HWCAP) then reports the processor without the features that
   HWCRC_HIDE_HWCAP names ("crc32", "pmull" or both, as "crc32+pmull": qemu
   takes a comma in -E as the start of another variable), so code that
   asks takes the path for a processor without them. Each query from a
   native addon (a .node file) appends "<file> <hwcap>" to the file
   HWCRC_HWCAP_LOG names, so a run can show the mask reached the module. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

#define HWCAP_PMULL_BIT (1ul << 4)
#define HWCAP_CRC32_BIT (1ul << 7)

static unsigned long hidden_bits(void) {
  const char *names = getenv("HWCRC_HIDE_HWCAP");
  unsigned long bits = 0;
  if (names == NULL) return 0;
  if (strstr(names, "crc32") != NULL) bits |= HWCAP_CRC32_BIT;
  if (strstr(names, "pmull") != NULL) bits |= HWCAP_PMULL_BIT;
  return bits;
}

static void log_addon_query(const void *caller, unsigned long value) {
  const char *log = getenv("HWCRC_HWCAP_LOG");
  Dl_info info;
  if (log == NULL || dladdr(caller, &info) == 0 || info.dli_fname == NULL) return;
  const size_t length = strlen(info.dli_fname);
  if (length < 5 || strcmp(info.dli_fname + length - 5, ".node") != 0) return;
  char line[4200];
  const int size = snprintf(line, sizeof line, "%s %#lx\n", info.dli_fname, value);
  if (size <= 0 || (size_t)size >= sizeof line) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)size) < 0) {
  }
  close(fd);
}

unsigned long getauxval(unsigned long type) {
  static unsigned long (*libc_getauxval)(unsigned long);
  if (libc_getauxval == NULL) libc_getauxval = (unsigned long (*)(unsigned long))dlsym(RTLD_NEXT, "getauxval");
  if (libc_getauxval == NULL) abort();
  unsigned long value = libc_getauxval(type);
  if (type == AT_HWCAP) {
    value &= ~hidden_bits();
    log_addon_query(__builtin_return_address(0), value);
  }
  return value;
}
