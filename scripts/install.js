#!/usr/bin/env node
'use strict';
// npm's install step: keep a prebuilt binary that loads on this platform,
// otherwise build from source with CMake.
const path = require('node:path');
const root = path.resolve(__dirname, '..');

// The same loader the package uses at run time decides, so a binary is kept
// only if it would really be chosen and load here.
function loads() {
  try {
    require(root);
    return true;
  } catch {
    return false;
  }
}

const fromSource = process.env.HWCRC_BUILD_FROM_SOURCE === '1' || process.env.npm_config_build_from_source === 'true';
if (!fromSource && loads()) {
  process.exit(0);
}
require('./build.js');
