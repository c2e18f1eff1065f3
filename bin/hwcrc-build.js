#!/usr/bin/env node
'use strict';
// Builds the native module from the package's own sources, on purpose: no
// install step runs it. The result, build/Release/hwcrc.node in this package,
// is where the loader looks for a local build.
//   hwcrc-build              build, then check that the built binary loads
//   hwcrc-build --if-needed  build only if no binary loads here already (the
//                            loader's own search decides), unless
//                            HWCRC_BUILD_FROM_SOURCE=1 or
//                            npm_config_build_from_source=true asks for it
// Every outcome is said in a line or two, naming what asked for the build,
// what was tried and how the build ended. The exit status is 0 only when the
// package ends with a binary that loads.
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const built = path.join(root, 'build', 'Release', 'hwcrc.node');
const say = (line) => console.error(`hwcrc-build: ${line}`);

// The variable (as it was set) that asks for a build whatever is there.
function askedBy(env) {
  if (env.HWCRC_BUILD_FROM_SOURCE === '1') return 'HWCRC_BUILD_FROM_SOURCE=1';
  if (env.npm_config_build_from_source === 'true') return 'npm_config_build_from_source=true';
  return null;
}

// What the loader would do here: null when a binary loads, otherwise the
// files it tried, each with the reason it refused it.
function loaderRefusal() {
  const { loadNative } = require('../lib/backend/native.js');
  try {
    loadNative();
    return null;
  } catch (error) {
    if (error.code !== 'HWCRC_NO_BINARY') throw error;
    return error.tried ?? [];
  }
}

const listed = (tried) => tried.map(({ file, reason }) => `\n  ${file}: ${reason}`).join('');

// This file itself, not the loader's search (which HWCRC_BINARY would
// redirect): its headers, then loaded, then its two functions at their
// check values.
function builtRefusal() {
  const { checkBinary } = require('../lib/backend/binary-header.js');
  const refused = checkBinary(built);
  if (refused) return refused;
  const module = { exports: {} };
  try {
    process.dlopen(module, built);
  } catch (error) {
    return `does not load: ${error.message}`;
  }
  const { crc32, crc32c } = module.exports;
  if (typeof crc32 !== 'function' || typeof crc32c !== 'function') return 'does not export crc32 and crc32c';
  if (crc32('123456789') !== 0xcbf43926 || crc32c('123456789') !== 0xe3069283) return 'gives wrong check values';
  return null;
}

function main(argv) {
  const ifNeeded = argv.includes('--if-needed');
  const unknown = argv.find((arg) => arg !== '--if-needed');
  if (unknown) {
    say(`unknown option ${unknown}; usage: hwcrc-build [--if-needed]`);
    return 2;
  }
  const named = process.env.HWCRC_BINARY;
  let why = 'hwcrc-build was run';
  if (ifNeeded) {
    const asked = askedBy(process.env);
    if (asked) {
      why = `${asked} asks for it`;
    } else {
      const tried = loaderRefusal();
      if (!tried) {
        say(named ? `nothing to build: HWCRC_BINARY names ${named}, which loads` : 'nothing to build: a binary loads here');
        return 0;
      }
      if (named) {
        // The loader takes only that file while the variable is set, so a
        // build would change nothing.
        say(`not building: HWCRC_BINARY names the only file the loader tries, and it is refused:${listed(tried)}`);
        say('unset HWCRC_BINARY to use a build, or name a binary that loads');
        return 1;
      }
      const { target } = require('../lib/backend/native.js');
      why = `no binary for ${target()} loads here:${listed(tried)}`;
    }
  }
  say(`building ${built} from source, because ${why}`);
  say("the build needs CMake 3.20 or later and a C/C++ compiler with C++20; mimalloc's source comes with the package");
  const build = spawnSync(process.execPath, [path.join(root, 'install', 'build.js')], { stdio: 'inherit' });
  if (build.error) {
    say(`cannot run the build: ${build.error.message}`);
    return 1;
  }
  if (build.signal) {
    say(`the build was ended by ${build.signal}`);
    return 1;
  }
  if (build.status !== 0) {
    say(`the build failed (exit status ${build.status})`);
    return 1;
  }
  const refused = builtRefusal();
  if (refused) {
    say(`the binary built from source is refused: ${built}: ${refused}`);
    return 1;
  }
  say(`built ${built}, which loads`);
  if (named) say(`HWCRC_BINARY names ${named}: the loader takes that file instead of this build while it is set`);
  return 0;
}

process.exitCode = main(process.argv.slice(2));
