'use strict';
// The JavaScript half of the WebAssembly backend: `crc32` and `crc32c` with
// the native module's whole contract (what each argument accepts, the order
// in which they are examined, the refusals with their codes and messages)
// over an instance of the WebAssembly build. It uses nothing of Node.js, so
// the browser module wraps this same file.
//
// Arguments are examined the way the native module does, without running any
// JavaScript of the caller's: a Uint8Array is recognised, and its bytes found,
// through the typed-array getters taken from the intrinsic prototype when this
// file loads, so a subclass, a proxy or a patched prototype cannot change what
// is read; the state is refused by its type before any conversion. The
// string and encoder methods used are taken when this file loads too, so
// patching them later changes nothing here.
//
// The package's entries put short-input.js in front of this (the trip into
// WebAssembly costs more than a short input does in JavaScript), so every
// length here goes to the kernels.

const { TABLE32, TABLE32C } = require('../short-input.js');

const INPUT_MESSAGE = 'Value is none of these types `Uint8Array`, `string`, ';
const STATE_TYPE_NAMES = {
  __proto__: null,
  string: 'String',
  boolean: 'Boolean',
  bigint: 'Unknown',
  symbol: 'Symbol',
  function: 'Function',
  object: 'Object',
};
const stateMessage = (type) => `Failed to convert napi value ${type} into type \`unsigned 32-bit integer\``;

const uncurry = Function.prototype.call.bind(Function.prototype.bind, Function.prototype.call);
const TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
const intrinsicGetter = (key) => uncurry(Object.getOwnPropertyDescriptor(TypedArrayPrototype, key).get);
const tagOf = intrinsicGetter(Symbol.toStringTag);
const bufferOf = intrinsicGetter('buffer');
const byteOffsetOf = intrinsicGetter('byteOffset');
const byteLengthOf = intrinsicGetter('byteLength');
const setBytes = uncurry(TypedArrayPrototype.set);
const sliceString = uncurry(String.prototype.slice);
const encodeInto = uncurry(TextEncoder.prototype.encodeInto);
const Bytes = Uint8Array;
const Encoder = TextEncoder;
const defineProperty = Object.defineProperty;

// The realm's own Error, as the native module uses, whatever the global
// `Error` names: the prototype two steps above an error the engine throws
// itself is the intrinsic Error.prototype, found without the global.
const IntrinsicError = (() => {
  try {
    null.f();
  } catch (thrown) {
    return Object.getPrototypeOf(Object.getPrototypeOf(thrown)).constructor;
  }
})();

function refusal(code, message) {
  const error = new IntrinsicError(message);
  error.code = code;
  return error;
}

function wasmError(message) {
  return refusal('HWCRC_NO_WASM', `hwcrc: ${message}`);
}

// An HWCRC_NO_WASM Error about the build.
const broken = (what) => wasmError(`the WebAssembly build ${what}`);

// Whether this runtime validates a module that uses SIMD128: one function
// that splats an i32 into a v128.
function simdSupported() {
  const probe = [0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11];
  try {
    return WebAssembly.validate(new Bytes(probe));
  } catch {
    return false;
  }
}

// The two functions over one instance's exports. Throws an HWCRC_NO_WASM
// Error if the instance is not the build this file expects or does not give
// the check values, so a damaged build never gives a checksum.
function createBackend(wasm) {
  for (const name of ['scratch', 'scratch_size', 'crc32_update', 'crc32c_update']) {
    if (typeof wasm[name] !== 'function') throw broken(`has no ${name} function`);
  }
  if (!(wasm.memory instanceof WebAssembly.Memory)) throw broken('exports no memory');
  const size = wasm.scratch_size() >>> 0;
  const start = wasm.scratch() >>> 0;
  if (size < 4096 || start + size > wasm.memory.buffer.byteLength) {
    throw broken('reports a scratch buffer outside its memory');
  }
  // The build allocates nothing, so its memory never grows and this view
  // stays valid (a damaged one that grows it is refused below).
  const scratch = new Bytes(wasm.memory.buffer, start, size);
  const encoder = new Encoder();
  // A build that traps, or that grew its memory (which detaches the scratch
  // view), is a damaged one: HWCRC_NO_WASM, never the engine's uncoded
  // RuntimeError. Every call of a kernel, the self-test's too, is guarded.
  // The intrinsic getter, not `.length`: a getter patched on a prototype
  // runs no code of the caller's here either.
  const intact = () => {
    if (!byteLengthOf(scratch)) throw broken('is damaged (its memory grew)');
  };
  const guarded = (kernel) => (state, length) => {
    try {
      state = kernel(state, length);
    } catch (cause) {
      throw broken(`is damaged (${cause})`);
    }
    intact();
    return state;
  };
  const update32 = guarded(wasm.crc32_update);
  const update32c = guarded(wasm.crc32c_update);

  // A finished checksum continued over `length` bytes of `buffer`, through
  // the scratch buffer, one scratch-full at a time.
  function updateView(kernel, state, buffer, offset, length) {
    while (length > 0) {
      const n = length < size ? length : size;
      setBytes(scratch, new Bytes(buffer, offset, n));
      state = kernel(state, n);
      offset += n;
      length -= n;
    }
    return state;
  }

  // The same over a string, encoded into the scratch buffer piece by piece.
  // encodeInto never splits a character, a surrogate pair included, so each
  // piece starts where a character does.
  function updateText(kernel, state, text) {
    for (;;) {
      const { read, written } = encodeInto(encoder, text, scratch);
      state = kernel(state, written);
      if (read >= text.length) return state;
      text = sliceString(text, read);
    }
  }

  // The state goes to the kernel as it is: WebAssembly takes an i32
  // argument through ToInt32, which gives a number the 32 bits `>>> 0` does
  // and an absent state 0.
  function checksum(kernel, input, state) {
    const text = typeof input === 'string';
    if (!text && tagOf(input) !== 'Uint8Array') throw refusal('InvalidArg', INPUT_MESSAGE);
    if (typeof state !== 'number' && state !== undefined && state !== null) {
      throw refusal('NumberExpected', stateMessage(STATE_TYPE_NAMES[typeof state] || 'Unknown'));
    }
    if (text) return updateText(kernel, state, input) >>> 0;
    intact();
    // A detached or out-of-bounds view has no bytes: its length reads 0,
    // and it is not copied (which would throw).
    const length = byteLengthOf(input);
    // One scratch-full is copied from the view itself, with no view of its
    // buffer made (which would move a small array's bytes off the heap).
    if (length <= size) {
      if (length > 0) setBytes(scratch, input);
      return kernel(state, length) >>> 0;
    }
    return updateView(kernel, state, bufferOf(input), byteOffsetOf(input), length) >>> 0;
  }

  function crc32(input, initialState) {
    return checksum(update32, input, initialState);
  }
  function crc32c(input, initialState) {
    return checksum(update32c, input, initialState);
  }

  // Named as the native functions are, whatever a bundler renames them to,
  // and like them declaring no parameters.
  for (const [fn, name] of [
    [crc32, 'crc32'],
    [crc32c, 'crc32c'],
  ]) {
    defineProperty(fn, 'name', { __proto__: null, value: name });
    defineProperty(fn, 'length', { __proto__: null, value: 0 });
  }

  // Every loop here is bounded; a damaged build can still loop in its own
  // code, which nothing outside it can stop (docs/webassembly.md).
  // The check values through the WebAssembly kernels, and 16 KiB of varied
  // bytes (far past the length where the kernels start reducing) against a
  // byte-at-a-time loop over short-input.js's byte table, which is made in
  // JavaScript from the polynomial alone. The kernels overwrite the scratch
  // buffer, so the bytes are made afresh for each.
  encodeInto(encoder, '123456789', scratch);
  let good = update32(0, 9) >>> 0 === 0xcbf43926 && update32c(0, 9) >>> 0 === 0xe3069283;
  for (const [kernel, table] of [
    [update32, TABLE32],
    [update32c, TABLE32C],
  ]) {
    let r = ~7;
    for (let i = 0, x = 1; i < 16384; i++) {
      x = (Math.imul(x, 1103515245) + 12345) | 0;
      scratch[i] = x >>> 23;
      r = table[(r ^ scratch[i]) & 0xff] ^ (r >>> 8);
    }
    good &&= kernel(7, 16384) >>> 0 === ~r >>> 0;
  }
  if (!good) throw broken('gives wrong checksums');
  return { crc32, crc32c };
}

module.exports = { createBackend, simdSupported, wasmError };
