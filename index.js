'use strict';
// `crc32` and `crc32c`: the native module where a binary fits and loads, the
// WebAssembly fallback otherwise (lib/backend.js; `require('hwcrc/backend')`
// tells which), with short inputs checksummed in JavaScript before either is
// called (lib/short-input.js). Long strings go to the native module as
// bytes encoded here, which is faster than its own conversion.
const { withShortInputs, LIMITS } = require('./lib/short-input.js');

const { exports: backend, info } = require('./lib/backend.js').selected();
module.exports = withShortInputs(backend, LIMITS[info.name], info.name === 'native');
