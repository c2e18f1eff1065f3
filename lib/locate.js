'use strict';
// Where the package's own files are. Run from the package, this file is
// <package>/lib/locate.js. Bundled into an application (esbuild, rollup,
// webpack), it is part of the bundle, and the files it needs (the binary as
// hwcrc.node, the wasm/ folder) are looked for beside the bundle; in a
// single executable (Node.js SEA, `bun build --compile`), beside the
// executable, as its script has no folder of its own on disk.
const path = require('node:path');

// The package folder, or null when this code runs bundled.
function packageRoot() {
  if (typeof __filename !== 'string' || typeof __dirname !== 'string') return null;
  if (path.basename(__filename) !== 'locate.js' || path.basename(__dirname) !== 'lib') return null;
  return path.dirname(__dirname);
}

// Bun's compiled executables run their script from a virtual file system.
function virtual(file) {
  return file.startsWith('/$bunfs/') || /^[A-Za-z]:[\\/]~BUN[\\/]/.test(file);
}

function isSea() {
  try {
    return Boolean(process.getBuiltinModule?.('node:sea')?.isSea());
  } catch {
    return false;
  }
}

// The folders beside the bundle, most specific first: the bundle's own
// (where the bundle format keeps __filename, else the main script's), then
// the executable's in a single executable application.
function bundleFolders() {
  const folders = [];
  const add = (folder) => {
    if (folder && !folders.includes(folder)) folders.push(folder);
  };
  let compiled = isSea();
  const script = typeof __filename === 'string' ? __filename : process.argv?.[1];
  if (typeof script === 'string' && script !== '') {
    if (virtual(script)) compiled = true;
    // webpack's mocked __filename is '/index.js', a file nobody bundles to.
    else if (path.isAbsolute(script) && script !== '/index.js') add(path.dirname(script));
    else if (!path.isAbsolute(script)) add(path.dirname(path.resolve(script)));
  }
  if (compiled) add(path.dirname(process.execPath));
  return folders;
}

module.exports = { packageRoot, bundleFolders };
