#!/usr/bin/env node
'use strict';
// npm's install step: keep a prebuilt binary that loads on this platform.
// Where none does, the package runs on its WebAssembly fallback, so nothing
// is compiled unless a source build is asked for.
const { loadNative } = require('../lib/native.js');

// The same loader the package uses at run time decides, so a binary is kept
// only if it would really be chosen and load here.
function loads() {
  try {
    loadNative();
    return true;
  } catch {
    return false;
  }
}

const fromSource = process.env.HWCRC_BUILD_FROM_SOURCE === '1' || process.env.npm_config_build_from_source === 'true';
if (fromSource) {
  require('./build.js');
} else if (!loads()) {
  console.log('hwcrc: no native binary fits this platform; the WebAssembly fallback will be used. ' +
    'To build the native module instead: HWCRC_BUILD_FROM_SOURCE=1 npm rebuild hwcrc');
}
