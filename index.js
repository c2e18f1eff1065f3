'use strict';
// The package entry: `crc32` and `crc32c` as the package gives them: the
// native module where a binary fits and loads, the WebAssembly fallback
// otherwise (lib/backend/select.js; `require('hwcrc/backend')` tells which),
// with short inputs checksummed in JavaScript before either is called
// (lib/short-input.js). Long strings go to the native module as bytes
// encoded in JavaScript (lib/long-strings.js, loaded at the first of them
// rather than at start-up), which is faster than its own conversion. The
// extras and the command take the same functions through lib/checksum.js.
// The functions are composed here, in the entry itself, because each file on
// the path of the first require costs start-up time.
const { withShortInputs, LIMITS } = require('./lib/short-input.js');

const { exports: backend, info } = require('./lib/backend/select.js').selected();

function lazyLongStrings(update, limits) {
  let call;
  return (text, state) => (call ??= require('./lib/long-strings.js').longStrings(update, limits))(text, state);
}

module.exports = withShortInputs(backend, LIMITS[info.name], info.name === 'native' ? lazyLongStrings : undefined);
