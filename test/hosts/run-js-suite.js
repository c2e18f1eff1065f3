'use strict';
// Runs the JavaScript suite (test/harness/suite-files.js lists it) of the
// package folder ROOT in this one process. Under user-mode emulation and
// Wine `node --test` cannot start its child processes (the build machine
// cannot run the emulated executable), so the files are loaded here and
// node:test runs their tests in-process.
//
// Tests that start Node.js themselves (process.execPath) get
// HWCRC_NODE_WRAPPER instead when it is set: a script the build machine can
// run, which starts this runtime under the same emulator, as the same CPU. A
// preload of this process is handed to that script (HWCRC_NODE_PRELOAD)
// rather than left in the environment, where it would be forced on the build
// machine's own programs that the tests start.
//   node test/hosts/run-js-suite.js [ROOT]      (ROOT: the folder above test/)
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { suiteFiles } = require('../harness/suite-files.js');

function redirectChildren() {
  const wrapper = process.env.HWCRC_NODE_WRAPPER;
  if (!wrapper) return;
  process.execPath = wrapper;
  if (process.env.LD_PRELOAD) process.env.HWCRC_NODE_PRELOAD = process.env.LD_PRELOAD;
  for (const name of ['LD_PRELOAD', 'LD_DEBUG', 'LD_DEBUG_OUTPUT']) delete process.env[name];
}

async function main() {
  redirectChildren();
  const root = path.resolve(process.argv[2] || path.join(__dirname, '..', '..'));
  const files = suiteFiles(root).map((file) => path.join(root, file));
  if (files.length === 0) throw new Error(`no test files under ${root}`);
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
