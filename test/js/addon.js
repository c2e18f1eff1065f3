'use strict';
// The module under test. HWCRC_ADDON may name a built .node file (another
// architecture's build run under an emulator, say); without it the suite
// loads the package entry, as users do.
const path = require('node:path');

const chosen = process.env.HWCRC_ADDON;
if (chosen && !chosen.endsWith('.node')) {
  // A typo here would otherwise test the host build and pass.
  throw new Error(`HWCRC_ADDON must name a .node file, got ${JSON.stringify(chosen)}`);
}

module.exports = chosen ? require(path.resolve(chosen)) : require('../..');
