'use strict';
// The package entry: `crc32` and `crc32c`, as lib/checksum.js composes them.
module.exports = require('./lib/checksum.js');
