'use strict';
// Strings too long for the loops of short-input.js, for the native backend.
// Node.js alone needs this (the WebAssembly builds take strings themselves),
// so it is a file of its own, outside the browser bundle, and the package
// entry (index.js) loads it at the first such string, not at start-up.

const uncurry = Function.prototype.call.bind(Function.prototype.bind, Function.prototype.call);
const sliceString = uncurry(String.prototype.slice);
const encodeInto = uncurry(TextEncoder.prototype.encodeInto);
const Bytes = Uint8Array;
const Encoder = TextEncoder;

// The strings above the limit, for the native backend: those shorter than
// `direct` units as they are, the others encoded here into a reused buffer,
// a piece at a time, and the pieces checksummed as bytes. TextEncoder writes
// UTF-8 in one pass, where Node-API measures the string first and then
// copies it, so this is the faster way for long strings. encodeInto never
// splits a character, a surrogate pair included, so each piece starts where
// a character does.
// The view of the first `written` bytes is made once for each count below
// VIEWS and kept: making a view costs about as much as encoding a string of
// a hundred characters, and the kept ones take a few hundred kilobytes at
// most.
const PIECE = 65536;
const VIEWS = 4096;
function encodingStrings(update, direct = 0) {
  const memory = new ArrayBuffer(PIECE);
  const piece = new Bytes(memory);
  const encoder = new Encoder();
  const views = [];
  return (text, state) => {
    if (text.length < direct) return update(text, state);
    for (;;) {
      const { read, written } = encodeInto(encoder, text, piece);
      const view = written < VIEWS ? (views[written] ??= new Bytes(memory, 0, written)) : new Bytes(memory, 0, written);
      state = update(view, state);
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
