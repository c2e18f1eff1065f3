'use strict';

// The native module: its own exports object, `crc32` and `crc32c`, unchanged.
//
// node-gyp-build finds the binary: a local build (build/Release, made by
// `npm run build` or an install from source) first, then the prebuilt one in
// prebuilds/<platform>-<arch>/ whose tags match this process. It learns the C
// library only from the LIBC variable or an Alpine marker file, which misses
// musl systems that are not Alpine, so the C library the process really runs
// on (detect-libc reads it from the running executable) is handed to it.
const path = require('node:path');

const buildFromSource =
  'To build it from source (CMake 3.20+, a C++20 compiler): HWCRC_BUILD_FROM_SOURCE=1 npm rebuild hwcrc';

function cLibrary() {
  if (process.platform !== 'linux') return null;
  const { familySync, GLIBC, MUSL } = require('detect-libc');
  const family = familySync();
  if (family === MUSL) return 'musl';
  if (family === GLIBC) return 'glibc';
  // Neither: no prebuilt binary is a safe guess, only a local build is.
  return 'unknown';
}

// A private instance of node-gyp-build, which reads LIBC once when it is
// first evaluated; other packages' copy in the require cache is left as it was.
function loaderFor(libc) {
  const id = require.resolve('node-gyp-build');
  const shared = require.cache[id];
  const savedLibc = process.env.LIBC;
  delete require.cache[id];
  try {
    if (savedLibc === undefined && libc) process.env.LIBC = libc;
    return require(id);
  } finally {
    if (savedLibc === undefined) delete process.env.LIBC;
    if (shared) require.cache[id] = shared;
    else delete require.cache[id];
  }
}

function noBinary(message, cause) {
  const error = new Error(message, cause ? { cause } : undefined);
  error.code = 'HWCRC_NO_BINARY';
  return error;
}

function load(root) {
  const libc = process.env.LIBC || cLibrary();
  const wanted = `platform ${process.platform}, architecture ${process.arch}` + (libc ? `, C library ${libc}` : '');
  const loader = loaderFor(libc);
  let file;
  try {
    file = loader.path(root);
  } catch (cause) {
    const why = libc === 'unknown' ? "cannot tell this Linux system's C library (glibc or musl), so no prebuilt binary fits" : 'no native binary';
    throw noBinary(`hwcrc: ${why} for ${wanted} (looked in build/Release and prebuilds/). ${buildFromSource}`, cause);
  }
  try {
    return require(file);
  } catch (cause) {
    throw noBinary(`hwcrc: the native binary for ${wanted} does not load here (${file}: ${cause.message}). ${buildFromSource}`, cause);
  }
}

// The native module's exports object, or an Error with code HWCRC_NO_BINARY.
function loadNative() {
  return load(path.resolve(__dirname, '..'));
}

module.exports = { loadNative };
