'use strict';
// The prebuilt binaries, one a row of lib/backend/platforms.js: the row, its
// build target (release/targets.js, by the same name) and where the binary
// goes (npm/<name>/hwcrc.node, relative to the repository). Read by the
// prebuild, the release packing and the tests that use the binaries.
const path = require('node:path');
const { PLATFORMS } = require('../lib/backend/platforms.js');
const { TARGETS } = require('./targets.js');
const { binaryPath } = require('./platform-package.js');

const root = path.resolve(__dirname, '..');

const ARTIFACTS = Object.freeze(PLATFORMS.map((row) => {
  const target = TARGETS[row.name];
  // A platform the loader knows but the release cannot build or check would
  // ship an optional dependency with no package behind it.
  if (!target?.artifact || !target.strip) {
    throw new Error(`${row.name} of lib/backend/platforms.js has no target with a strip tool and artifact rules in release/targets.js`);
  }
  return Object.freeze({ name: row.name, row, target, out: path.relative(root, binaryPath(row)).split(path.sep).join('/') });
}));

module.exports = { ARTIFACTS };
