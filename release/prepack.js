#!/usr/bin/env node
'use strict';
// npm pack's (and npm publish's) preparation of the main package, run by the
// `prepack` script: each step below in order, the first failure refusing the
// pack with one message. A step is a name and a function of the package root.
// The binaries are not in this package but in one package per platform, and
// the sources of a build in @hwcrc/source (release/pack-release.js packs
// them all).
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

// The WebAssembly fallback, built fresh from the same sources (its build
// reports on stderr, so npm pack's standard output stays the tarball's name).
function webAssembly(base) {
  const build = spawnSync(process.execPath, [path.join(base, 'install', 'build-wasm.js')], {
    stdio: ['ignore', process.stderr, process.stderr],
  });
  if (build.error) throw new Error(`cannot run the WebAssembly build: ${build.error.message}`);
  if (build.status !== 0) throw new Error(`the WebAssembly build failed (exit status ${build.status})`);
}

const STEPS = [['WebAssembly build', webAssembly]];

for (const [name, step] of STEPS) {
  try {
    step(root);
  } catch (error) {
    console.error(`hwcrc: npm pack refused (${name}): ${error.message}`);
    process.exit(1);
  }
}
