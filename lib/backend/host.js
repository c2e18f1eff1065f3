'use strict';
// What the host process tells the package: its environment, and where the
// package's own files are. (One module for both: each file on the path of
// the first require costs start-up time.)
//
// A runtime that guards the environment (Deno without --allow-env for the
// name) throws on a read; a variable that may not be read counts as unset,
// so the package runs with fewer permissions instead of failing to load.
//
// Run from the package, this file is <package>/lib/backend/host.js. Bundled
// into an application (esbuild, rollup, webpack), it is part of the bundle,
// and the files it needs (the binary as hwcrc.node, the wasm/ folder) are
// looked for beside the bundle; in a single executable (Node.js SEA,
// `bun build --compile`), beside the executable, as its script has no
// folder of its own on disk. A bundle that finds nothing beside it uses the
// installed package in the node_modules above it (installedRoot), where a
// framework's server build (Next.js) leaves it and its output tracing
// copies it from (traced.js).
/* global __non_webpack_require__, __webpack_require__ -- webpack's, where it bundles this */
const path = require('node:path');

function env(name) {
  try {
    const value = process.env[name];
    return typeof value === 'string' ? value : undefined;
  } catch {
    return undefined;
  }
}

// Turbopack writes a module's __filename as /ROOT/<its path in the
// project>, a file that is not there at run time.
function turbopackPlaceholder() {
  return typeof __filename === 'string' && __filename.startsWith('/ROOT/') &&
    !require('node:fs').statSync(__filename, { throwIfNoEntry: false });
}

// The package folder, or null when this code runs bundled.
function packageRoot() {
  // `bun build --compile` writes the build machine's paths into the
  // executable as __filename: they say nothing about where it runs.
  if (compiledByBun()) return null;
  if (typeof __filename !== 'string' || typeof __dirname !== 'string') return null;
  if (turbopackPlaceholder()) return null;
  if (path.basename(__filename) !== 'host.js' || path.basename(__dirname) !== 'backend') return null;
  const lib = path.dirname(__dirname);
  if (path.basename(lib) !== 'lib') return null;
  return path.dirname(lib);
}

// Bun's compiled executables run their script from a virtual file system.
function virtual(file) {
  return file.startsWith('/$bunfs/') || /^[A-Za-z]:[\\/]~BUN[\\/]/.test(file);
}

function compiledByBun() {
  const main = globalThis.Bun?.main ?? process.argv?.[1];
  return typeof main === 'string' && virtual(main);
}

function isSea() {
  try {
    return Boolean(process.getBuiltinModule?.('node:sea')?.isSea());
  } catch {
    return false;
  }
}

// The file this code was loaded from, as the engine's call sites name it
// (a file: URL for an ES module), or undefined.
function loadedFrom() {
  const { prepareStackTrace, stackTraceLimit } = Error;
  try {
    Error.stackTraceLimit = 1;
    Error.prepareStackTrace = (_, sites) => sites;
    const holder = {};
    Error.captureStackTrace(holder, loadedFrom);
    const file = holder.stack?.[0]?.getFileName?.();
    if (typeof file !== 'string') return undefined;
    return file.startsWith('file:') ? require('node:url').fileURLToPath(file) : file;
  } catch {
    return undefined;
  } finally {
    Error.prepareStackTrace = prepareStackTrace;
    Error.stackTraceLimit = stackTraceLimit;
  }
}

// The folders beside the bundle: the executable's in a single executable
// application, otherwise the bundle's own (where the bundle format keeps
// __filename, else the main script's, as in an ES module bundle; under
// Turbopack, the chunk's the engine names).
function bundleFolders() {
  if (compiledByBun() || isSea()) return [path.dirname(process.execPath)];
  const script = turbopackPlaceholder() ? loadedFrom()
    : typeof __filename === 'string' ? __filename : process.argv?.[1];
  // webpack's mocked __filename is '/index.js', a file nobody bundles to.
  if (typeof script !== 'string' || script === '' || script === '/index.js') return [];
  return [path.dirname(path.resolve(script))];
}

// Whether a folder ends the search above a bundle: a project's lockfile
// marks its root, and a folder others may write to (the system's temporary
// folder) is no one's project, so nothing in or above it is taken.
const LOCKFILES = ['package-lock.json', 'npm-shrinkwrap.json', 'pnpm-lock.yaml', 'yarn.lock', 'bun.lock', 'bun.lockb', 'deno.lock'];
function sharedFolder(fs, dir) {
  const stat = fs.statSync(dir, { throwIfNoEntry: false });
  return !stat || (stat.mode & 0o002) !== 0;
}
function projectRoot(fs, dir) {
  return LOCKFILES.some((name) => fs.statSync(path.join(dir, name), { throwIfNoEntry: false })?.isFile());
}

// The node_modules/hwcrc folders a bundle may take its files from: in the
// folders above the bundle, nearest first, as Node.js would resolve hwcrc
// for a require from the bundle, but never through NODE_PATH or a global
// folder, never above the project's root and never in a folder others may
// write to. Only a single executable has none.
function installedFolders() {
  if (compiledByBun() || isSea()) return [];
  const fs = require('node:fs');
  const found = [];
  for (const folder of bundleFolders()) {
    for (let dir = folder; ; dir = path.dirname(dir)) {
      try {
        if (sharedFolder(fs, dir)) break;
        if (path.basename(dir) !== 'node_modules') found.push(path.join(dir, 'node_modules', 'hwcrc'));
        if (projectRoot(fs, dir)) break;
      } catch {
        break; // a folder the process may not look at (a permission model) ends the search
      }
      if (path.dirname(dir) === dir) break;
    }
  }
  return found;
}

// The installed package a bundle takes its files from: the nearest of
// installedFolders() that holds a package.json, or null.
function installedRoot() {
  // webpack compiles __non_webpack_require__ to the bundle's own require:
  // Next.js's output tracing (nft) reads this call in the bundle and copies
  // the installed package, with the files traced.js names, into a
  // standalone build. What it resolves to is not used.
  if (typeof __non_webpack_require__ === 'function') {
    try {
      __non_webpack_require__.resolve('hwcrc');
    } catch {
      // not installed: the folders below say so
    }
  }
  // The constant paths of the files a deployment needs, for the tracers.
  require('./traced.js');
  const fs = require('node:fs');
  return installedFolders().find((dir) => fs.statSync(path.join(dir, 'package.json'), { throwIfNoEntry: false })?.isFile()) ?? null;
}

// Next.js's server builds write NEXT_RUNTIME into the code they bundle, so
// the name is spelled out here for them to see.
function nextRuntime() {
  try {
    return process.env.NEXT_RUNTIME;
  } catch {
    return undefined;
  }
}

// What a user of a bundle that found no file can do, for the bundler that
// made it, as far as the bundle tells.
function bundledAdvice() {
  let external = 'esbuild --external:hwcrc, rollup external: [\'hwcrc\'], vite ssr.external: [\'hwcrc\']';
  if (turbopackPlaceholder() || nextRuntime()) external = "Next.js: serverExternalPackages: ['hwcrc'] in next.config.js";
  else if (typeof __webpack_require__ === 'function') external = "webpack: externals: { hwcrc: 'commonjs hwcrc' }";
  return `hwcrc is bundled: keep it external to the bundle (${external}), so that it loads from node_modules; ` +
    'or copy its binary beside the bundle as hwcrc.node and its wasm/ folder beside it, or set HWCRC_BINARY to the binary\'s path';
}

module.exports = { env, packageRoot, bundleFolders, installedFolders, installedRoot, bundledAdvice };
