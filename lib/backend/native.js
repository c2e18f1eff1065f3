'use strict';
// Finds the native module for this process and loads it. The search is small
// and fixed, and done here rather than by a shared helper whose cached
// choices other packages in the same process would see and change:
//   1. the file that HWCRC_BINARY names, and nothing else if it is set;
//   2. build/Release/hwcrc.node, a local source build;
//   3. hwcrc.node of the platform package for this process (lib/platforms.js:
//      @hwcrc/<platform>-<arch>[-musl]), an optional dependency that the
//      package manager installs for the platform it installs on, at the
//      version of this package, looked for only in the dependency tree that
//      holds this package (platformManifest).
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
const { checkBinary, elfInterpreter, readRegularFile } = require('./binary-header.js');
const { env, packageRoot, bundleFolders, installedFolders, installedRoot, bundledAdvice } = require('./host.js');
const { BINARY, PLATFORMS, platformFor } = require('./platforms.js');

const SOURCE_BUILD =
  'A source build needs CMake 3.20 or later and a C/C++ compiler with C++20 (GCC 10, clang 12 or MinGW-w64 GCC, or later): ' +
  'npx hwcrc-build';
const MANIFEST_LIMIT = 1024 * 1024;

// The C library of the dynamic loader that this executable names
// (ld-musl-* or ld-linux-*), read from its own ELF headers; or, where Node.js
// was started through its dynamic loader (`ld-linux-x86-64.so.2 node app.js`),
// the name of the executable, which is then that loader. Null when neither
// can be read.
function interpreterLibrary() {
  const fromName = (file) => {
    const name = path.posix.basename(file);
    if (name.startsWith('ld-musl-')) return 'musl';
    if (name.startsWith('ld-linux')) return 'glibc';
    return null;
  };
  const interpreter = elfInterpreter('/proc/self/exe');
  if (interpreter) return fromName(interpreter);
  try {
    return fromName(fs.readlinkSync('/proc/self/exe'));
  } catch {
    // A permission model or an unreadable executable hides the link too.
  }
  return null;
}

// Why the executable told nothing, for the fallback warning.
function unreadExecutable() {
  try {
    fs.accessSync('/proc/self/exe', fs.constants.R_OK);
    return 'its executable (/proc/self/exe) names no dynamic loader';
  } catch (error) {
    return `its executable (/proc/self/exe) cannot be read (${error.code ?? error.message})`;
  }
}

// The C library as the process report tells it, with no file read and no
// permission: its header gives glibc's version on a glibc build of Node.js
// and none on a musl build (on Linux, a header without it means musl); null
// in a runtime with no report. The report costs a few milliseconds, so it is
// asked for only when nothing cheaper tells.
function reportedLibrary() {
  let header;
  try {
    header = process.report?.getReport?.()?.header;
  } catch {
    return null;
  }
  if (typeof header !== 'object' || header === null) return null;
  if (typeof header.glibcVersionRuntime === 'string') return 'glibc';
  return header.glibcVersionCompiler === undefined ? 'musl' : null;
}

// The C library of this Linux process: LIBC (glibc or musl) if it names one,
// otherwise what Deno says it was built for or what the executable's
// interpreter says; null where none of them tells (findNative then asks
// further), and null off Linux.
function knownLibrary() {
  const named = env('LIBC');
  if (named === 'glibc' || named === 'musl') return named;
  // Deno says which C library it was built for, and reading its executable
  // would need a read permission.
  const built = globalThis.Deno?.build?.env;
  if (built === 'musl') return 'musl';
  if (built === 'gnu') return 'glibc';
  return interpreterLibrary();
}

function cLibrary() {
  if (process.platform !== 'linux') return null;
  return knownLibrary() ?? 'unknown';
}

function readManifest(file) {
  return JSON.parse(readRegularFile(file, MANIFEST_LIMIT).toString('utf8'));
}

// Where the package manager put the platform package, looked for only in
// the dependency tree that holds this package, never by Node's whole module
// search: that also looks in every node_modules above the project (for a
// project under the system's temporary folder, one that any user can make),
// $HOME/.node_modules and NODE_PATH, from where a planted package would be
// loaded and run. The places, in order:
//   - this package's own node_modules (npm, when it cannot hoist);
//   - each node_modules folder on this package's own path, innermost first:
//     the one it sits in (npm, Yarn's node-modules linker and Bun beside it;
//     pnpm, Bun's isolated linker and Deno's node_modules/.deno in the same
//     store folder, node_modules/.pnpm/hwcrc@<version>/node_modules), then
//     the ones that hold that (npm hoists past a nested package);
//   - in Deno's global cache (<registry>/hwcrc/<version>), the same version
//     of the platform package beside it (<registry>/@hwcrc/<name>/<version>);
//   - under Yarn's Plug'n'Play, its own resolution from this package, which
//     knows the package's declared dependencies and nothing else.
function platformManifest(row, root) {
  const nearby = [path.join(root, 'node_modules', row.package, 'package.json')];
  for (let dir = root; path.dirname(dir) !== dir; dir = path.dirname(dir)) {
    const parent = path.dirname(dir);
    if (path.basename(parent) === 'node_modules') nearby.push(path.join(parent, row.package, 'package.json'));
  }
  if (globalThis.Deno && path.basename(path.dirname(root)) === 'hwcrc') {
    // A second copy of a version is <version>_1, and so on.
    const version = path.basename(root);
    for (const folder of new Set([version, version.replace(/_\d+$/, '')])) {
      nearby.push(path.join(path.dirname(path.dirname(root)), row.package, folder, 'package.json'));
    }
  }
  let denied;
  for (const file of nearby) {
    const found = probe(file);
    if (found === true) return file;
    denied ??= found || undefined;
  }
  const resolved = process.versions.pnp ? plugAndPlay(`${row.package}/package.json`, root) : null;
  if (!resolved && denied) platformDenials.set(row, denied);
  return resolved;
}

// Why a place where the platform package may be could not be looked at, by
// row: said in place of "not installed".
const platformDenials = new Map();

// true if FILE is there, false if not, or the error that stopped the look:
// a path that a permission hides (Deno's NotCapable, say) is only probed,
// so it is not there rather than a failure.
function probe(file) {
  try {
    return Boolean(fs.statSync(file, { throwIfNoEntry: false }));
  } catch (error) {
    return error;
  }
}

// REQUEST resolved by Plug'n'Play on behalf of this package, or null. Its
// API comes from the module the runtime patched (module.findPnpApi), or the
// pnpapi module, through a require of the package's own, as bundlers would
// otherwise try to follow this one.
function plugAndPlay(request, root) {
  try {
    const module = require('node:module');
    const api = module.findPnpApi?.(root) ?? module.createRequire(path.join(root, 'package.json'))('pnpapi');
    return api.resolveRequest(request, `${root}${path.sep}`) ?? null;
  } catch {
    return null;
  }
}

// The platform package's binary, or why there is none to try: the package
// must be installed and at this package's own version.
function platformBinary(row, root) {
  const manifest = platformManifest(row, root);
  if (!manifest) {
    const denied = platformDenials.get(row);
    if (denied) return { file: `${row.package}/${BINARY}`, reason: `cannot be looked for (${denied.message})` };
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
  if (row) files.push({ ...platformBinary(row, root), platform: true });
  return files;
}

// The Linux rows of this architecture, one per C library.
const linuxRows = () => PLATFORMS.filter((row) => row.os === 'linux' && row.cpu === process.arch);

// Where the executable does not tell the C library (Node.js under a
// permission model that hides /proc/self/exe, an executable that may be run
// but not read), it is told without any further permission: the one Linux
// package of this architecture that is installed is tried (the header check
// and the dynamic loader refuse one for the other C library), and otherwise
// the process report says. { libc, guess, why }: guess says why a package
// was tried, why why nothing told.
function tellLibrary(root) {
  const why = unreadExecutable();
  const installed = linuxRows().filter((row) => platformManifest(row, root));
  if (installed.length === 1) {
    return { libc: installed[0].libc, guess: `tried as the only Linux ${process.arch} package installed, as ${why}` };
  }
  return { libc: reportedLibrary() ?? 'unknown', why };
}

// The platform packages installed for this platform and architecture that
// were not tried, each with why: said in the error and the fallback warning,
// so that an installed package is never passed over in silence.
function unused(row, libc, root, why) {
  const others = [];
  for (const other of linuxRows()) {
    if (other === row) continue;
    const manifest = platformManifest(other, root);
    if (!manifest) continue;
    const reason = libc === 'unknown'
      ? `installed, but not tried: this process's C library (glibc or musl) cannot be told (${why}, and the process report names none)`
      : `installed, but built for ${other.libc}, and this process runs on ${libc}`;
    others.push({ file: path.join(path.dirname(manifest), BINARY), reason });
  }
  return others;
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
  const root = packageRoot();
  const named = Boolean(env('HWCRC_BINARY'));
  let libc = cLibrary();
  let told = {};
  if (libc === 'unknown' && root && !named) ({ libc, ...told } = tellLibrary(root));
  const row = platformFor(process.platform, process.arch, libc);
  const tried = [];
  let cause;
  const refused = (file, reason, platform) => tried.push({ file, reason: platform && told.guess ? `${reason} (${told.guess})` : reason });
  for (const { file, reason, platform } of candidates(row, root)) {
    // A missing file (a local build, mostly) costs a stat, not an exception;
    // one that a permission hides is refused with the runtime's words.
    const found = reason === undefined && path.extname(file) === '.node' ? probe(file) : false;
    const refusal = reason ?? (path.extname(file) !== '.node' ? 'not a .node file'
      : found === true ? checkBinary(file) : found ? `cannot be read (${found.message})` : 'not found');
    if (refusal) {
      refused(file, refusal, platform);
      continue;
    }
    const loaded = open(file);
    if (loaded.exports) return { exports: loaded.exports, file };
    refused(file, loaded.reason, platform);
    cause ??= loaded.error;
  }
  const others = root && !named && libc ? unused(row, libc, root, told.why ?? unreadExecutable()) : [];
  tried.push(...others);
  const expected = Boolean(row) || named || others.length > 0;
  throw noBinary(libc, root, tried, expected, cause);
}

function loadNative() {
  return findNative().exports;
}

module.exports = { findNative, loadNative, target };
