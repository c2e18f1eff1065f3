'use strict';

// The native module's own exports object, returned unchanged: `crc32` and
// `crc32c`. lib/native.js finds the binary for this process.
module.exports = require('./lib/native.js').loadNative();
