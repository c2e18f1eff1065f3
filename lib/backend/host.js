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
// folder of its own on disk.
const path = require('node:path');

function env(name) {
  try {
    const value = process.env[name];
    return typeof value === 'string' ? value : undefined;
  } catch {
    return undefined;
  }
}

// The package folder, or null when this code runs bundled.
function packageRoot() {
  // `bun build --compile` writes the build machine's paths into the
  // executable as __filename: they say nothing about where it runs.
  if (compiledByBun()) return null;
  if (typeof __filename !== 'string' || typeof __dirname !== 'string') return null;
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

// The folders beside the bundle: the executable's in a single executable
// application, otherwise the bundle's own (where the bundle format keeps
// __filename, else the main script's, as in an ES module bundle).
function bundleFolders() {
  if (compiledByBun() || isSea()) return [path.dirname(process.execPath)];
  const script = typeof __filename === 'string' ? __filename : process.argv?.[1];
  // webpack's mocked __filename is '/index.js', a file nobody bundles to.
  if (typeof script !== 'string' || script === '' || script === '/index.js') return [];
  return [path.dirname(path.resolve(script))];
}

module.exports = { env, packageRoot, bundleFolders };
