'use strict';
// The platforms that get a prebuilt binary, one npm package each. The release
// packing writes one package per row (npm/<name>/, with `os`, `cpu` and, on
// Linux, `libc` from the row) and lists them all in the main package's
// optionalDependencies at its own version; the loader looks for the row that
// matches the running process and loads `<package>/<binary>`.
//   name     the folder under npm/ and the suffix of the package name
//   os, cpu  process.platform and process.arch, as npm's `os` and `cpu` use them
//   libc     'glibc' or 'musl' on Linux (npm's `libc`), null elsewhere
// How each is built and checked is the release's (release/targets.js, by the
// same name); none of it is read here.
const SCOPE = '@hwcrc';
const BINARY = 'hwcrc.node';

const PLATFORMS = Object.freeze(
  [
    { name: 'linux-x64', os: 'linux', cpu: 'x64', libc: 'glibc' },
    { name: 'linux-x64-musl', os: 'linux', cpu: 'x64', libc: 'musl' },
    { name: 'linux-arm64', os: 'linux', cpu: 'arm64', libc: 'glibc' },
    { name: 'linux-arm64-musl', os: 'linux', cpu: 'arm64', libc: 'musl' },
    { name: 'linux-arm', os: 'linux', cpu: 'arm', libc: 'glibc' },
    { name: 'win32-x64', os: 'win32', cpu: 'x64', libc: null },
  ].map((row) => Object.freeze({ ...row, package: `${SCOPE}/${row.name}` })),
);

// The row for this process, or null where no binary is prebuilt. On Linux the
// C library must be known ('glibc' or 'musl') for a row to match.
function platformFor(os, cpu, libc) {
  return PLATFORMS.find((row) => row.os === os && row.cpu === cpu && (row.libc === null || row.libc === libc)) ?? null;
}

module.exports = { SCOPE, BINARY, PLATFORMS, platformFor };
