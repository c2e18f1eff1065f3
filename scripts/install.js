#!/usr/bin/env node
'use strict';
// npm's install step: keep a prebuilt binary that loads on this platform,
// otherwise build from source with CMake.
const path = require('node:path');
const root = path.resolve(__dirname, '..');

let found = null;
try {
  found = require('node-gyp-build').path(root);
} catch {
  found = null;
}
const fromSource = process.env.HWCRC_BUILD_FROM_SOURCE === '1' || process.env.npm_config_build_from_source === 'true';
if (found && !fromSource) {
  process.exit(0);
}
require('./build.js');
