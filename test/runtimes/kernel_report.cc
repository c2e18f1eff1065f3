// Linked into test builds of the module only (HWCRC_KERNEL_REPORT=ON): when
// the module is loaded with HWCRC_KERNEL_REPORT naming a file, it appends the
// kernel that dispatch picked for each kind, one line each, such as
//   crc32 x86-pclmul-fold
// so a test that runs a real process on an emulated CPU can see which path it
// exercised. The module's exports and its behaviour are unchanged.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "checksum/cpu_features.h"
#include "checksum/crc.h"

namespace {

void append_line(int fd, const char* kind, const char* name) {
  char line[96];
  const size_t kind_length = strlen(kind);
  const size_t name_length = strlen(name);
  if (kind_length + name_length + 2 > sizeof(line)) return;
  memcpy(line, kind, kind_length);
  line[kind_length] = ' ';
  memcpy(line + kind_length + 1, name, name_length);
  line[kind_length + 1 + name_length] = '\n';
  // One write each, so lines of processes sharing the file never interleave.
  if (write(fd, line, kind_length + name_length + 2) < 0) return;
}

__attribute__((constructor)) void report_chosen_kernels() {
  const char* path = getenv("HWCRC_KERNEL_REPORT");
  if (path == nullptr || *path == '\0') return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const uint32_t features = hwcrc::cpu_features();
  append_line(fd, "crc32", hwcrc::select_crc_kernel(hwcrc::ChecksumKind::kCrc32, features).name);
  append_line(fd, "crc32c", hwcrc::select_crc_kernel(hwcrc::ChecksumKind::kCrc32c, features).name);
  close(fd);
}

}  // namespace
