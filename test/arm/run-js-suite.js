'use strict';
// Runs the JavaScript test files under the given folders in this one process.
// Under user-mode emulation `node --test` cannot start its child processes
// (the build machine cannot run an arm64 executable), so the files are loaded
// here and node:test runs their tests in-process, with the same file names
// `node --test` would pick in a folder.
//
// Tests that start Node.js themselves (process.execPath) get
// HWCRC_ARM_NODE_WRAPPER (or HWCRC_NODE_WRAPPER) instead when it is set: a
// script the build machine can run, which starts this Node.js under the same
// emulator, as the same CPU. A preload of
// this process is handed to that script (HWCRC_ARM_PRELOAD) rather than left
// in the environment, where it would be forced on the build machine's own
// programs that the tests start.
//   node test/arm/run-js-suite.js test/js
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const testFile = /^(?:test|test-.+|.+[.\-_]test)\.[cm]?js$/;

function collect(dir, into) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name.startsWith('.')) continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) collect(full, into);
    else if (testFile.test(entry.name)) into.push(full);
  }
  return into;
}

function redirectChildren() {
  const wrapper = process.env.HWCRC_ARM_NODE_WRAPPER || process.env.HWCRC_NODE_WRAPPER;
  if (!wrapper) return;
  process.execPath = wrapper;
  if (process.env.LD_PRELOAD) process.env.HWCRC_ARM_PRELOAD = process.env.LD_PRELOAD;
  for (const name of ['LD_PRELOAD', 'LD_DEBUG', 'LD_DEBUG_OUTPUT']) delete process.env[name];
}

async function main() {
  redirectChildren();
  const roots = process.argv.slice(2);
  if (roots.length === 0) throw new Error('usage: run-js-suite.js <folder>...');
  const files = roots.flatMap((root) => collect(path.resolve(root), [])).sort();
  if (files.length === 0) throw new Error(`no test files under ${roots.join(', ')}`);
  for (const file of files) {
    if (file.endsWith('.mjs')) await import(pathToFileURL(file).href);
    else require(file);
  }
}

// The promise of every file loaded: a runner that starts its tests once the
// main module has finished (Deno's) awaits it, so no file registers late.
module.exports = main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
