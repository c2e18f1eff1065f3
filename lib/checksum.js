'use strict';
// `crc32` and `crc32c` as the package gives them: the native module where a
// binary fits and loads, the WebAssembly fallback otherwise
// (backend/select.js; `require('hwcrc/backend')` tells which), with short
// inputs checksummed in JavaScript before either is called (short-input.js).
// Long strings go to the native module as bytes encoded in JavaScript
// (long-strings.js, loaded at the first of them rather than at start-up),
// which is faster than its own conversion. The package entry, the extras and
// the command all take the functions from here.
const { withShortInputs, LIMITS } = require('./short-input.js');
const { below32c } = require('./short-views.js');

const { exports: backend, info } = require('./backend/select.js').selected();

function lazyLongStrings(update, limits) {
  let call;
  return (text, state) => (call ??= require('./long-strings.js').longStrings(update, limits))(text, state);
}

module.exports = withShortInputs(backend, LIMITS[info.name], info.name === 'native' ? lazyLongStrings : undefined, below32c);
