'use strict';

// The native module's own exports object, returned unchanged: `crc32` and `crc32c`.
module.exports = require('node-gyp-build')(__dirname);
