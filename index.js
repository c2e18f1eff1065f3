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

// crc32c's register over a view of fewer than 32 bytes (short-input.js's
// updateBelow32, the same steps): a block of 16 at fixed indices if there
// is one, then 8 bytes in one step if there are that many, then byte by
// byte until a byte is undefined (past the end). Written out as one
// function that calls nothing, too big for V8 to inline, so it is compiled
// once on its own: inlined (as the smaller functions of short-input.js
// are) into a caller's loop that V8 compiled while running it, the calls
// ran 3-4x slower on Node.js 26 in about half the processes, as V8's
// compile order fell, where zlib.crc32c is the peer. crc32 keeps the
// inlined ones, which a caller's own call site and crc-32 favour. Here, not
// in short-input.js, so out of the browser bundle.
function below32c(t, r, input) {
  let i = 0;
  if (input[15] !== undefined) {
    r =
      t[3840 + ((input[0] ^ r) & 0xff)] ^
      t[3584 + ((input[1] ^ (r >>> 8)) & 0xff)] ^
      t[3328 + ((input[2] ^ (r >>> 16)) & 0xff)] ^
      t[3072 + (input[3] ^ (r >>> 24))] ^
      t[2816 + input[4]] ^
      t[2560 + input[5]] ^
      t[2304 + input[6]] ^
      t[2048 + input[7]] ^
      t[1792 + input[8]] ^
      t[1536 + input[9]] ^
      t[1280 + input[10]] ^
      t[1024 + input[11]] ^
      t[768 + input[12]] ^
      t[512 + input[13]] ^
      t[256 + input[14]] ^
      t[input[15]];
    i = 16;
  }
  if (input[i + 7] !== undefined) {
    r =
      t[1792 + ((input[i] ^ r) & 0xff)] ^
      t[1536 + ((input[i + 1] ^ (r >>> 8)) & 0xff)] ^
      t[1280 + ((input[i + 2] ^ (r >>> 16)) & 0xff)] ^
      t[1024 + (input[i + 3] ^ (r >>> 24))] ^
      t[768 + input[i + 4]] ^
      t[512 + input[i + 5]] ^
      t[256 + input[i + 6]] ^
      t[input[i + 7]];
    i += 8;
  }
  for (let b = input[i]; b !== undefined; b = input[++i]) r = t[(r ^ b) & 0xff] ^ (r >>> 8);
  return r;
}

module.exports = withShortInputs(backend, LIMITS[info.name], info.name === 'native' ? lazyLongStrings : undefined, below32c);
