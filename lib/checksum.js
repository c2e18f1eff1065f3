'use strict';
// `crc32` and `crc32c` for the extras and the command: the package entry's
// own functions (index.js composes them), so that every entry shares one
// backend choice.
module.exports = require('../index.js');
