'use strict';

// The native module's own exports object, returned unchanged: `crc32` and `crc32c`.
//
// A local build (build/Release/hwcrc.node, made by `npm run build` or an
// install from source) comes first. Otherwise the prebuilt binary for this
// platform, architecture and, on Linux, C library is loaded from
// prebuilds/<platform>-<arch>/hwcrc.napi.<glibc|musl>.node. The C library
// is asked of the running process (detect-libc), never guessed from marker
// files, so a musl system that is not Alpine gets the musl binary.
const fs = require('node:fs');
const path = require('node:path');

const buildFromSource =
  'To build it from source (CMake, Ninja or Make, and a C++20 compiler): ' +
  'HWCRC_BUILD_FROM_SOURCE=1 npm rebuild hwcrc';

function cLibrary() {
  if (process.platform !== 'linux') return null;
  const { familySync, GLIBC, MUSL } = require('detect-libc');
  const family = familySync();
  if (family === MUSL) return 'musl';
  if (family === GLIBC) return 'glibc';
  return 'unknown';
}

function noBinary(message, cause) {
  const error = new Error(message, cause ? { cause } : undefined);
  error.code = 'HWCRC_NO_BINARY';
  return error;
}

function load(root) {
  const local = path.join(root, 'build', 'Release', 'hwcrc.node');
  if (fs.existsSync(local)) return require(local);

  const libc = cLibrary();
  const wanted = `platform ${process.platform}, architecture ${process.arch}` + (libc ? `, C library ${libc}` : '');
  if (libc === 'unknown') {
    throw noBinary(`hwcrc: cannot tell this Linux system's C library (glibc or musl), looked for ${wanted}. ${buildFromSource}`);
  }
  const name = libc ? `hwcrc.napi.${libc}.node` : 'hwcrc.napi.node';
  const file = path.join(root, 'prebuilds', `${process.platform}-${process.arch}`, name);
  if (!fs.existsSync(file)) {
    throw noBinary(`hwcrc: no prebuilt binary for ${wanted} (looked for ${file}). ${buildFromSource}`);
  }
  try {
    return require(file);
  } catch (cause) {
    throw noBinary(`hwcrc: the prebuilt binary for ${wanted} does not load here (${file}: ${cause.message}). ${buildFromSource}`, cause);
  }
}

module.exports = load(__dirname);
