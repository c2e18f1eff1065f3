'use strict';

// `crc32` and `crc32c`: the native module's own exports object, unchanged,
// where a binary fits and loads, and the WebAssembly fallback's otherwise
// (lib/backend.js; `require('hwcrc/backend')` tells which).
module.exports = require('./lib/backend.js').selected().exports;
