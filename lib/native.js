'use strict';
// Finds the native module for this process and loads it. The search is small
// and fixed, and done here rather than by a shared helper whose cached
// choices other packages in the same process would see and change:
//   1. the file that HWCRC_BINARY names, and nothing else if it is set;
//   2. build/Release/hwcrc.node, a local build (`npm run build`, or an
//      install from source);
//   3. prebuilds/<platform>-<arch>/hwcrc.napi.<glibc|musl>.node on Linux,
//      for the C library this process runs on, or hwcrc.napi.node elsewhere.
// Bundled into one file by a bundler, this code looks beside the bundle
// instead: hwcrc.node, then the same prebuilds/ folder.
// Each file is checked against its own headers first (lib/binary-header.js),
// so a truncated or foreign file is refused with a reason, not loaded.
const path = require('node:path');
const { checkBinary } = require('./binary-header.js');

const SOURCE_BUILD =
  'A source build needs CMake 3.20 or later and a C/C++ compiler with C++20 (GCC 10, clang 12 or MinGW-w64 GCC, or later): ' +
  'HWCRC_BUILD_FROM_SOURCE=1 npm rebuild hwcrc';
const BUNDLED_ADVICE =
  'hwcrc is bundled: copy its binary beside the bundle as hwcrc.node, set HWCRC_BINARY to its path, ' +
  'or keep hwcrc external to the bundle (esbuild --external:hwcrc)';

// The C library of this Linux process: LIBC (glibc or musl) if it names one,
// otherwise what detect-libc reads from the running executable; 'unknown'
// when neither tells, and null off Linux.
function cLibrary() {
  if (process.platform !== 'linux') return null;
  const named = process.env.LIBC;
  if (named === 'glibc' || named === 'musl') return named;
  const { familySync, GLIBC, MUSL } = require('detect-libc');
  const family = familySync();
  if (family === MUSL) return 'musl';
  if (family === GLIBC) return 'glibc';
  return 'unknown';
}

// In the package this file is lib/native.js; anywhere else it was bundled.
function packageRoot() {
  const bundled = path.basename(__filename) !== 'native.js' || path.basename(__dirname) !== 'lib';
  return bundled ? null : path.dirname(__dirname);
}

// Where this code runs from; an ES module bundle has no __dirname, so only
// HWCRC_BINARY can name the binary there.
const here = typeof __dirname === 'string' ? __dirname : null;

function prebuiltName(libc) {
  if (process.platform !== 'linux') return 'hwcrc.napi.node';
  return libc === 'glibc' || libc === 'musl' ? `hwcrc.napi.${libc}.node` : null;
}

function candidates(libc, root) {
  const named = process.env.HWCRC_BINARY;
  if (named) return [path.resolve(named)];
  const base = root ?? here;
  if (!base) return [];
  const files = [root ? path.join(root, 'build', 'Release', 'hwcrc.node') : path.join(base, 'hwcrc.node')];
  const prebuilt = prebuiltName(libc);
  if (prebuilt) files.push(path.join(base, 'prebuilds', `${process.platform}-${process.arch}`, prebuilt));
  return files;
}

// What a binary must be built for, in words.
function target(libc = cLibrary()) {
  return `platform ${process.platform}, architecture ${process.arch}` + (libc ? `, C library ${libc}` : '');
}

function noBinary(libc, root, tried, cause) {
  const lines = [`hwcrc: no native binary for ${target(libc)}. Tried:`];
  for (const { file, reason } of tried) lines.push(`  ${file}: ${reason}`);
  if (libc === 'unknown') {
    lines.push("This Linux system's C library (glibc or musl) cannot be told, so no prebuilt binary fits; LIBC=glibc or LIBC=musl names it.");
  }
  lines.push(root ? SOURCE_BUILD : BUNDLED_ADVICE);
  const error = new Error(lines.join('\n'), cause ? { cause } : undefined);
  error.code = 'HWCRC_NO_BINARY';
  error.tried = tried;
  return error;
}

// The native module's own exports object, or one Error with code
// HWCRC_NO_BINARY that lists every file tried and why each was refused.
function loadNative() {
  const libc = cLibrary();
  const root = here ? packageRoot() : null;
  const tried = [];
  let cause;
  for (const file of candidates(libc, root)) {
    const refusal = path.extname(file) === '.node' ? checkBinary(file) : 'not a .node file';
    if (refusal) {
      tried.push({ file, reason: refusal });
      continue;
    }
    try {
      return require(file);
    } catch (error) {
      tried.push({ file, reason: `does not load: ${error.message}` });
      cause ??= error;
    }
  }
  throw noBinary(libc, root, tried, cause);
}

module.exports = { loadNative, target };
