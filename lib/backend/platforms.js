'use strict';
// The platforms that get a prebuilt binary, one npm package each. The release
// packing writes one package per row (npm/<name>/, with `os`, `cpu` and, on
// Linux, `libc` from the row) and lists them all in the main package's
// optionalDependencies at its own version; the loader looks for the row that
// matches the running process and loads `<package>/<binary>`.
//   name     the folder under npm/ and the suffix of the package name
//   os, cpu  process.platform and process.arch, as npm's `os` and `cpu` use them
//   libc     'glibc' or 'musl' on Linux (npm's `libc`), null elsewhere
//   target   the artifact check's name for the binary (scripts/check-artifacts.js)
//   build    scripts/build.js's --target that makes it; strip, the strip tool
const SCOPE = '@hwcrc';
const BINARY = 'hwcrc.node';

const PLATFORMS = Object.freeze(
  [
    { name: 'linux-x64', os: 'linux', cpu: 'x64', libc: 'glibc', target: 'linux-x64-glibc', build: 'host', strip: 'strip' },
    { name: 'linux-x64-musl', os: 'linux', cpu: 'x64', libc: 'musl', target: 'linux-x64-musl', build: 'linux-x64-musl',
      strip: 'strip' },
    { name: 'linux-arm64', os: 'linux', cpu: 'arm64', libc: 'glibc', target: 'linux-arm64-glibc', build: 'linux-arm64-gnu',
      strip: 'aarch64-linux-gnu-strip' },
    { name: 'linux-arm64-musl', os: 'linux', cpu: 'arm64', libc: 'musl', target: 'linux-arm64-musl',
      build: 'linux-arm64-musl', strip: 'aarch64-linux-gnu-strip' },
    { name: 'linux-arm', os: 'linux', cpu: 'arm', libc: 'glibc', target: 'linux-arm-glibc', build: 'linux-arm-gnu',
      strip: 'arm-linux-gnueabihf-strip' },
    { name: 'win32-x64', os: 'win32', cpu: 'x64', libc: null, target: 'win32-x64', build: 'win32-x64',
      strip: 'x86_64-w64-mingw32-strip' },
  ].map((row) => Object.freeze({ ...row, package: `${SCOPE}/${row.name}` })),
);

// The row for this process, or null where no binary is prebuilt. On Linux the
// C library must be known ('glibc' or 'musl') for a row to match.
function platformFor(os, cpu, libc) {
  return PLATFORMS.find((row) => row.os === os && row.cpu === cpu && (row.libc === null || row.libc === libc)) ?? null;
}

module.exports = { SCOPE, BINARY, PLATFORMS, platformFor };
