'use strict';
// Strings too long for the loops of short-input.js, for the native backend.
// Node.js alone needs this (the WebAssembly builds take strings themselves),
// so it is a file of its own, outside the browser bundle, and the package
// entry (checksum.js) loads it at the first such string, not at start-up.

const uncurry = Function.prototype.call.bind(Function.prototype.bind, Function.prototype.call);
const sliceString = uncurry(String.prototype.slice);
const charCodeAt = uncurry(String.prototype.charCodeAt);
const encodeInto = uncurry(TextEncoder.prototype.encodeInto);
const Bytes = Uint8Array;
const Encoder = TextEncoder;

// The strings above the limit, for the native backend: those shorter than
// `direct` units as they are (below), the others encoded here into a reused buffer,
// a piece at a time, and the pieces checksummed as bytes. TextEncoder writes
// UTF-8 in one pass, where Node-API measures the string first and then
// copies it, so this is the faster way for long strings. encodeInto never
// splits a character, a surrogate pair included, so each piece starts where
// a character does.
const PIECE = 65536;
// Below this many units a string goes to the native module as it is
// whatever it holds; up to `direct`, only one that looks like one byte a
// character to V8 (Latin-1): V8's UTF-8 conversion of a string of two-byte
// characters is slower than TextEncoder's from about here (Node.js 26 the
// most), that of a one-byte string faster at every length up to `direct`.
const ANY_DIRECT = 48;

// Whether `text` looks like V8 holds it one byte a character: five of its
// characters, spread over it, are all Latin-1. Only the speed depends on it.
function looksOneByte(text, n) {
  return (charCodeAt(text, 0) | charCodeAt(text, n >> 2) | charCodeAt(text, n >> 1) |
    charCodeAt(text, n - (n >> 2)) | charCodeAt(text, n - 1)) < 0x100;
}

function encodingStrings(update, direct = 0) {
  const memory = new ArrayBuffer(PIECE);
  const piece = new Bytes(memory);
  const encoder = new Encoder();
  return (text, state) => {
    const n = text.length;
    if (n < direct && (n < ANY_DIRECT || looksOneByte(text, n))) return update(text, state);
    for (;;) {
      const { read, written } = encodeInto(encoder, text, piece);
      state = update(new Bytes(memory, 0, written), state);
      if (read >= text.length) return state;
      text = sliceString(text, read);
    }
  };
}

// What withShortInputs takes for the native backend: for each of its
// functions, strings shorter than `limits.direct` straight to it, longer
// ones encoded.
const longStrings = (update, limits) => encodingStrings(update, limits.direct);

module.exports = { encodingStrings, longStrings };
