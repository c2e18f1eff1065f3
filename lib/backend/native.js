'use strict';
// Finds the native module for this process and loads it. The search is small
// and fixed, and done here rather than by a shared helper whose cached
// choices other packages in the same process would see and change:
//   1. the file that HWCRC_BINARY names, and nothing else if it is set;
//   2. build/Release/hwcrc.node, a local source build;
//   3. hwcrc.node of the platform package for this process (lib/platforms.js:
//      @hwcrc/<platform>-<arch>[-musl]), an optional dependency that the
//      package manager installs for the platform it installs on, at the
//      version of this package.
// Bundled into an application, this code looks beside the bundle instead
// (lib/host.js): hwcrc.node there, then 2 and 3 in the installed package
// nearest above the bundle, where a framework's server build leaves it.
// Each file is checked against its own headers first (lib/binary-header.js),
// so a truncated or foreign file, or one that is not a regular file at all,
// is refused with a reason, not loaded. A file is loaded with process.dlopen,
// which bundlers leave alone and single executables still have, and kept
// only if it exports crc32 and crc32c.
const fs = require('node:fs');
const path = require('node:path');
const { checkBinary, elfInterpreter } = require('./binary-header.js');
const { env, packageRoot, bundleFolders, installedFolders, installedRoot, bundledAdvice } = require('./host.js');
const { BINARY, platformFor } = require('./platforms.js');
const { readRegularFile } = require('./regular-file.js');

const SOURCE_BUILD =
  'A source build needs CMake 3.20 or later and a C/C++ compiler with C++20 (GCC 10, clang 12 or MinGW-w64 GCC, or later): ' +
  'npx hwcrc-build';
const MANIFEST_LIMIT = 1024 * 1024;

// The C library of the dynamic loader that this executable names
// (ld-musl-* or ld-linux-*), read from its own ELF headers.
function interpreterLibrary() {
  // Deno says which C library it was built for, and reading its executable
  // would need a read permission.
  const built = globalThis.Deno?.build?.env;
  if (built === 'musl') return 'musl';
  if (built === 'gnu') return 'glibc';
  const interpreter = elfInterpreter('/proc/self/exe');
  if (!interpreter) return 'unknown';
  const name = path.posix.basename(interpreter);
  if (name.startsWith('ld-musl-')) return 'musl';
  if (name.startsWith('ld-linux')) return 'glibc';
  return 'unknown';
}

// The C library of this Linux process: LIBC (glibc or musl) if it names one,
// otherwise what the executable's interpreter says; 'unknown' when neither
// tells, and null off Linux.
function cLibrary() {
  if (process.platform !== 'linux') return null;
  const named = env('LIBC');
  if (named === 'glibc' || named === 'musl') return named;
  return interpreterLibrary();
}

function readManifest(file) {
  return JSON.parse(readRegularFile(file, MANIFEST_LIMIT).toString('utf8'));
}

// Where the package manager put the platform package: looked up as Node's
// resolution would, from the package itself. The two places npm, pnpm and
// Yarn's node-modules linker use (a nested node_modules, or beside the
// package) are tried first, as resolving is dearer; anything else (Yarn's
// Plug'n'Play) goes through the resolver, on a require of the package's own,
// as bundlers would otherwise try to follow this one.
function platformManifest(row, root) {
  const nearby = [path.join(root, 'node_modules', row.package, 'package.json')];
  const parent = path.dirname(root);
  if (path.basename(parent) === 'node_modules') nearby.push(path.join(parent, row.package, 'package.json'));
  for (const file of nearby) if (fs.statSync(file, { throwIfNoEntry: false })) return file;
  try {
    return require('node:module').createRequire(path.join(root, 'package.json')).resolve(`${row.package}/package.json`);
  } catch {
    return null;
  }
}

// The platform package's binary, or why there is none to try: the package
// must be installed and at this package's own version.
function platformBinary(row, root) {
  const manifest = platformManifest(row, root);
  if (!manifest) {
    return { file: `${row.package}/${BINARY}`, reason: `not found (the optional dependency ${row.package} is not installed)` };
  }
  const file = path.join(path.dirname(manifest), BINARY);
  let version;
  let wanted;
  try {
    version = readManifest(manifest).version;
    wanted = readManifest(path.join(root, 'package.json')).version;
  } catch (error) {
    return { file, reason: `its package.json cannot be read (${error.reason ?? error.message})` };
  }
  if (version !== wanted) {
    return { file, reason: `${row.package} is version ${JSON.stringify(version)}, not ${wanted}, this package's version` };
  }
  return { file };
}

// The files to try, each { file } or, refused before any read, { file, reason }.
function candidates(row, root) {
  const named = env('HWCRC_BINARY');
  if (named) return [{ file: path.resolve(named) }];
  if (!root) {
    const beside = bundleFolders().map((folder) => ({ file: path.join(folder, BINARY) }));
    const installed = installedRoot();
    if (installed) return [...beside, ...candidates(row, installed)];
    const above = installedFolders();
    return above.length ? [...beside, { file: above[0], reason: 'not found, nor in a node_modules folder above it' }] : beside;
  }
  const files = [{ file: path.join(root, 'build', 'Release', BINARY) }];
  if (row) files.push(platformBinary(row, root));
  return files;
}

// What a binary must be built for, in words.
function target(libc = cLibrary()) {
  return `platform ${process.platform}, architecture ${process.arch}` + (libc ? `, C library ${libc}` : '');
}

function noBinary(libc, root, tried, expected, cause) {
  const lines = [`hwcrc: no native binary for ${target(libc)}. Tried:`];
  for (const { file, reason } of tried) lines.push(`  ${file}: ${reason}`);
  if (libc === 'unknown') {
    lines.push("This Linux system's C library (glibc or musl) cannot be told, so no prebuilt binary fits; LIBC=glibc or LIBC=musl names it.");
  }
  lines.push(root ? SOURCE_BUILD : bundledAdvice());
  const error = new Error(lines.join('\n'), cause ? { cause } : undefined);
  error.code = 'HWCRC_NO_BINARY';
  error.tried = tried;
  // Whether a binary was to be had here: one was named, or one is prebuilt
  // for this platform. A fallback to WebAssembly is then worth a warning.
  error.expected = expected;
  return error;
}

// Loads one file that passed its header check: its exports, or why not.
function open(file) {
  const module = { exports: {} };
  try {
    process.dlopen(module, file);
  } catch (error) {
    return { reason: `does not load: ${error.message}`, error };
  }
  const exported = module.exports;
  if (typeof exported?.crc32 !== 'function' || typeof exported?.crc32c !== 'function') {
    return { reason: "not this package's binary: it does not export crc32 and crc32c as functions" };
  }
  return { exports: exported };
}

// { exports, file }: the native module's own exports object and the file it
// came from; or one Error with code HWCRC_NO_BINARY that lists every file
// tried and why each was refused.
function findNative() {
  const libc = cLibrary();
  const root = packageRoot();
  const row = platformFor(process.platform, process.arch, libc);
  const tried = [];
  let cause;
  for (const { file, reason } of candidates(row, root)) {
    // A missing file (a local build, mostly) costs a stat, not an exception.
    const refusal = reason ?? (path.extname(file) !== '.node' ? 'not a .node file'
      : fs.statSync(file, { throwIfNoEntry: false }) ? checkBinary(file) : 'not found');
    if (refusal) {
      tried.push({ file, reason: refusal });
      continue;
    }
    const loaded = open(file);
    if (loaded.exports) return { exports: loaded.exports, file };
    tried.push({ file, reason: loaded.reason });
    cause ??= loaded.error;
  }
  const expected = Boolean(row) || Boolean(env('HWCRC_BINARY'));
  throw noBinary(libc, root, tried, expected, cause);
}

function loadNative() {
  return findNative().exports;
}

module.exports = { findNative, loadNative, target };
