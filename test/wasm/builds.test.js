'use strict';
// The WebAssembly builds themselves, scalar and SIMD128, through the
// JavaScript backend: every path (short inputs, which the entries keep in
// JavaScript but the backend takes to the kernels too, the kernels' own table
// path below their reduction, one scratch-full, many, strings encoded piece
// by piece) against the bitwise reference, at random lengths, offsets and
// states.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadWasm } = require('../../lib/backend/wasm.js');
const { reference, hex } = require('../shared/reference.js');
const { Random, seed } = require('../shared/random.js');

const builds = [false, true].map((simd) => loadWasm({ simd }));
const rng = new Random('wasm builds');

// Lengths at every edge the backend has: none and a few bytes, the kernels'
// 16-byte blocks, where their reduction starts (16 words past its
// reach of 300 and 209 words, and an odd word), one scratch buffer (64 KiB)
// and several.
const edges = [0, 1, 15, 16, 17, 23, 24, 25, 4095, 1799, 1800, 1801, 1808, 2527, 2528, 2529, 2536, 2537];
edges.push(65535, 65536, 65537, 3 * 65536 + 5);
const lengths = [...edges, ...Array.from({ length: 30 }, () => rng.below(rng.below(2) ? 300 : 200000))];
const memory = rng.bytes(4 * 65536 + 128);

test('both builds match the bitwise reference over Uint8Arrays at any length and offset', () => {
  for (const length of lengths) {
    const offset = rng.below(64);
    const view = memory.subarray(offset, offset + length);
    const state = rng.below(3) ? rng.uint32() : 0;
    const want = [reference.crc32(view, state), reference.crc32c(view, state)].map(hex);
    for (const { exports, info } of builds) {
      const got = [exports.crc32(view, state), exports.crc32c(view, state)].map(hex);
      assert.deepEqual(got, want, `simd ${info.simd}, length ${length}, offset ${offset}, seed ${seed}`);
    }
  }
});

test('strings are checksummed as their UTF-8 bytes, across the encoder pieces too', () => {
  // Characters of one to four UTF-8 bytes and lone surrogates, so pieces end
  // next to every kind of character.
  const chars = ['a', '\u00e9', '\u20ac', '\u{1f600}', '\ud800', '\udfff', '\u0000'];
  const sizes = [0, 1, 23, 24, 25, 21845, 21846, 70000, ...Array.from({ length: 8 }, () => rng.below(40000))];
  for (const size of sizes) {
    let text = '';
    while (text.length < size) text += rng.pick(chars);
    const bytes = Buffer.from(text, 'utf8');
    const want = [reference.crc32(bytes, 5), reference.crc32c(bytes, 5)].map(hex);
    for (const { exports, info } of builds) {
      const got = [exports.crc32(text, 5), exports.crc32c(text, 5)].map(hex);
      assert.deepEqual(got, want, `simd ${info.simd}, ${text.length} code units, seed ${seed}`);
    }
  }
});

test('a view over shared, resizable or detached memory gives its own bytes', () => {
  const wasm = builds[1].exports;
  const shared = new SharedArrayBuffer(70000);
  const sharedView = new Uint8Array(shared, 3, 69990);
  sharedView.set(memory.subarray(0, 69990));
  assert.equal(wasm.crc32c(sharedView), reference.crc32c(memory.subarray(0, 69990)));

  const resizable = new ArrayBuffer(1000, { maxByteLength: 70000 });
  const tracking = new Uint8Array(resizable, 10);
  resizable.resize(69000);
  tracking.set(memory.subarray(0, tracking.length));
  assert.equal(wasm.crc32(tracking), reference.crc32(memory.subarray(0, 68990)));
  const fixed = new Uint8Array(resizable, 500, 300);
  resizable.resize(600);
  assert.equal(wasm.crc32(fixed, 9), 9, 'a view left out of bounds has no bytes');

  const detached = new Uint8Array(new ArrayBuffer(300));
  structuredClone(detached.buffer, { transfer: [detached.buffer] });
  assert.equal(wasm.crc32c(detached, 77), 77);
});

test('built-in methods patched after load are never called', () => {
  const wasm = builds[1].exports;
  const text = 'patched \u00e9\u{1f600}'.repeat(9000);
  const bytes = memory.subarray(5, 70005);
  const want = [Buffer.from(text, 'utf8'), bytes, bytes.subarray(0, 40)].map((b) => reference.crc32c(b));
  class Sneaky extends Uint8Array {
    get byteLength() {
      return calls.push('byteLength'), 0;
    }
    get length() {
      return calls.push('length'), 0;
    }
  }
  const sneaky = new Sneaky(bytes.buffer, bytes.byteOffset, bytes.length);
  const calls = [];
  const TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
  const patched = [
    [String.prototype, 'charCodeAt'],
    [String.prototype, 'slice'],
    [TextEncoder.prototype, 'encodeInto'],
    [TypedArrayPrototype, 'set'],
    [Function.prototype, 'call'],
  ];
  const saved = patched.map(([object, key]) => Object.getOwnPropertyDescriptor(object, key));
  try {
    for (const [object, key] of patched) {
      const original = object[key];
      object[key] = function (...args) {
        calls.push(key);
        return Reflect.apply(original, this, args);
      };
    }
    const short = new Sneaky(bytes.buffer, bytes.byteOffset, 40);
    const got = [wasm.crc32c(text), wasm.crc32c(sneaky), wasm.crc32c(short)];
    assert.deepEqual(got, want);
  } finally {
    patched.forEach(([object, key], i) => Object.defineProperty(object, key, saved[i]));
  }
  assert.deepEqual(calls, []);
});
