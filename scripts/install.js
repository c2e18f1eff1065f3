#!/usr/bin/env node
'use strict';
// npm's install step: keep a prebuilt binary that loads here, otherwise build
// from source with CMake. Where that cannot be done (no cmake, no compiler, a
// failed build), the package runs on its WebAssembly fallback and the install
// still succeeds, unless the source build was asked for
// (HWCRC_BUILD_FROM_SOURCE=1): then the install ends with a binary that loads,
// or fails.
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { loadNative, target } = require('../lib/native.js');

// The loader the package uses at run time decides, so a binary is kept only
// if it would really be chosen and load here.
function refusal() {
  try {
    loadNative();
    return null;
  } catch (error) {
    if (error.code !== 'HWCRC_NO_BINARY') throw error;
    return error;
  }
}

const FALLBACK = 'hwcrc: the WebAssembly fallback will be used (HWCRC_BUILD_FROM_SOURCE=1 npm rebuild hwcrc retries the build)';

function main() {
  const asked = process.env.HWCRC_BUILD_FROM_SOURCE === '1' || process.env.npm_config_build_from_source === 'true';
  if (asked) {
    console.error('hwcrc: building from source, because HWCRC_BUILD_FROM_SOURCE=1 asks for it');
  } else {
    const error = refusal();
    if (!error) return 0;
    const tried = error.tried.map(({ file, reason }) => `\n  ${file}: ${reason}`);
    console.error(`hwcrc: building from source, because no binary for ${target()} loads here:${tried.join('')}`);
  }
  console.error("hwcrc: the build needs CMake 3.20 or later and a C/C++ compiler with C++20; mimalloc's source comes with the package");
  const build = spawnSync(process.execPath, [path.join(__dirname, 'build.js')], { stdio: 'inherit' });
  let failure = null;
  if (build.error) failure = `hwcrc: cannot run the build: ${build.error.message}`;
  else if (build.status !== 0) failure = `hwcrc: the build failed (exit status ${build.status})`;
  else {
    const error = refusal();
    if (error) failure = `hwcrc: the binary built from source does not load:\n${error.message}`;
  }
  if (failure) {
    console.error(failure);
    // Asked for, a failed build fails the install; otherwise the package
    // still works, on its WebAssembly fallback.
    if (asked) return 1;
    console.error(FALLBACK);
    return 0;
  }
  console.error('hwcrc: built from source');
  return 0;
}

process.exitCode = main();
