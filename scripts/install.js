#!/usr/bin/env node
'use strict';
// npm's install step: keep a prebuilt binary that loads here, otherwise build
// from source with CMake. Either way the install ends with a binary that
// loads, or fails: never a package that installs and then cannot load.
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

function main() {
  const asked = process.env.HWCRC_BUILD_FROM_SOURCE === '1' || process.env.npm_config_build_from_source === 'true';
  let why = 'HWCRC_BUILD_FROM_SOURCE=1 asks for it';
  if (!asked) {
    const error = refusal();
    if (!error) return 0;
    const tried = error.tried.map(({ file, reason }) => `\n  ${file}: ${reason}`);
    why = `no binary for ${target()} loads here:${tried.join('')}`;
  }
  console.error(`hwcrc: building from source, because ${why}`);
  console.error("hwcrc: the build needs CMake 3.20 or later and a C/C++ compiler with C++20; mimalloc's source comes with the package");
  const build = spawnSync(process.execPath, [path.join(__dirname, 'build.js')], { stdio: 'inherit' });
  if (build.error) {
    console.error(`hwcrc: cannot run the build: ${build.error.message}`);
    return 1;
  }
  if (build.status !== 0) return build.status ?? 1;
  const error = refusal();
  if (error) {
    console.error(`hwcrc: the binary built from source does not load:\n${error.message}`);
    return 1;
  }
  console.error('hwcrc: built from source');
  return 0;
}

process.exitCode = main();
