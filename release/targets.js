'use strict';
// Every target the native module is built for, by the platform's one name:
// the name of its row in lib/backend/platforms.js when it is a prebuilt
// platform (npm/<name>/, @hwcrc/<name>), and the name install/build.js takes
// as --target. Each entry holds what building, stripping and checking its
// binary needs, and nothing the loader reads:
//   triple     the GNU triple of the toolchain
//   toolchain  its CMake toolchain file; null: this machine's own compilers
//   glibcBase  glibc's base symbol version on the processor, to which
//              cmake/glibc-floor.h binds the functions glibc 2.34 re-versioned;
//              null on musl and Windows
//   strip      the strip tool for the shipped binary (prebuilt targets)
//   packages   the Debian packages that build (and emulate) it, for
//              scripts/setup-system.sh; `name:arch` adds a foreign architecture
//   artifact   the artifact check's rules (release/check-artifacts.js), for
//              prebuilt targets. ELF: readelf's machine text, the ELF class
//              where not ELF64, the ABI flags where the machine has more than
//              one, the NEEDED names allowed (the first one required) and the
//              C library files whose symbols an import may bind to. PE: the
//              process.arch whose machine the DLL must be, the DLLs it may
//              import from, and the section naming the Node-API functions it
//              binds from its host.
// A target without an `artifact` is built by the tests only, never shipped.

// No glibc symbol version newer than this: the oldest glibc Node.js supports.
const GLIBC_FLOOR = '2.28';

const TARGETS = {
  'linux-x64': {
    triple: 'x86_64-linux-gnu',
    toolchain: null,
    glibcBase: 'GLIBC_2.2.5',
    strip: 'strip',
    packages: ['g++', 'binutils'],
    artifact: {
      machine: 'Advanced Micro Devices X86-64',
      needed: ['libc.so.6', 'ld-linux-x86-64.so.2'],
      libraries: ['/lib/x86_64-linux-gnu/libc.so.6', '/lib64/ld-linux-x86-64.so.2'],
    },
  },
  'linux-x64-musl': {
    triple: 'x86_64-linux-musl',
    toolchain: 'cmake/toolchains/x86_64-linux-musl.cmake',
    glibcBase: null,
    strip: 'strip',
    packages: ['clang', 'lld', 'libc++-dev', 'musl', 'musl-dev'],
    artifact: {
      machine: 'Advanced Micro Devices X86-64',
      needed: ['libc.so'],
      libraries: ['/usr/lib/x86_64-linux-musl/libc.so'],
    },
  },
  'linux-arm64': {
    triple: 'aarch64-linux-gnu',
    toolchain: 'cmake/toolchains/aarch64-linux-gnu.cmake',
    glibcBase: 'GLIBC_2.17',
    strip: 'aarch64-linux-gnu-strip',
    packages: ['g++-aarch64-linux-gnu', 'binutils-aarch64-linux-gnu', 'libc6-arm64-cross', 'libstdc++6-arm64-cross',
      'libgcc-s1-arm64-cross', 'qemu-user'],
    artifact: {
      machine: 'AArch64',
      needed: ['libc.so.6', 'ld-linux-aarch64.so.1'],
      libraries: ['/usr/aarch64-linux-gnu/lib/libc.so.6', '/usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1'],
    },
  },
  'linux-arm64-musl': {
    triple: 'aarch64-linux-musl',
    toolchain: 'cmake/toolchains/aarch64-linux-musl.cmake',
    glibcBase: null,
    strip: 'aarch64-linux-gnu-strip',
    // Never libclang-rt-*:arm64: it would pull in an arm64 glibc and upgrade the host's.
    packages: ['clang', 'lld', 'libc++-dev', 'gcc-aarch64-linux-gnu', 'binutils-aarch64-linux-gnu', 'musl:arm64',
      'musl-dev:arm64', 'qemu-user'],
    artifact: {
      machine: 'AArch64',
      needed: ['libc.so'],
      libraries: ['/usr/lib/aarch64-linux-musl/libc.so'],
    },
  },
  'linux-arm': {
    triple: 'arm-linux-gnueabihf',
    toolchain: 'cmake/toolchains/arm-linux-gnueabihf.cmake',
    glibcBase: 'GLIBC_2.4',
    strip: 'arm-linux-gnueabihf-strip',
    packages: ['g++-arm-linux-gnueabihf', 'binutils-arm-linux-gnueabihf', 'libc6-armhf-cross', 'libstdc++6-armhf-cross',
      'qemu-user'],
    artifact: {
      elfClass: 'ELF32',
      machine: 'ARM',
      flags: /\bVersion5 EABI, hard-float ABI\b/,
      needed: ['libc.so.6', 'ld-linux-armhf.so.3'],
      libraries: ['/usr/arm-linux-gnueabihf/lib/libc.so.6', '/usr/arm-linux-gnueabihf/lib/ld-linux-armhf.so.3'],
    },
  },
  'win32-x64': {
    triple: 'x86_64-w64-mingw32',
    toolchain: 'cmake/toolchains/x86_64-w64-mingw32.cmake',
    glibcBase: null,
    strip: 'x86_64-w64-mingw32-strip',
    packages: ['g++-mingw-w64-x86-64', 'binutils-mingw-w64-x86-64'],
    artifact: {
      format: 'pe',
      cpu: 'x64',
      // The system's own DLLs and the C runtime (msvcrt, or the UCRT's API sets).
      dlls: [/^kernel32\.dll$/i, /^advapi32\.dll$/i, /^msvcrt\.dll$/i, /^ucrtbase\.dll$/i, /^api-ms-win-crt-[a-z0-9-]+\.dll$/i],
      // The section of src/support/node_api_windows.cc: the names of the
      // Node-API functions the module binds from its host, each ending in NUL.
      nodeApiSection: '.napi',
    },
  },
  // Big-endian, table kernels only: a proof of the portable code, never shipped.
  'linux-s390x': {
    triple: 's390x-linux-gnu',
    toolchain: 'cmake/toolchains/s390x-linux-gnu.cmake',
    glibcBase: 'GLIBC_2.2',
    packages: ['g++-s390x-linux-gnu', 'libc6-s390x-cross', 'libstdc++6-s390x-cross', 'qemu-user'],
  },
};

for (const target of Object.values(TARGETS)) Object.freeze(target);
Object.freeze(TARGETS);

module.exports = { GLIBC_FLOOR, TARGETS };
