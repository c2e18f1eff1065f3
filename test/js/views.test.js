'use strict';
// Uint8Arrays are read in place: only the view's own bytes count, wherever
// it starts in its buffer and whatever surrounds it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { crc32, crc32c } = require('./addon');
const { reference, hex } = require('../shared/reference.js');
const { Random, seed } = require('../shared/random.js');
const { skipUnless } = require('./lacks.js');

const fns = { crc32, crc32c };

// Checks both functions on `view` against the reference over a copy of
// exactly the bytes the view should hold.
function expectOwnBytes(view, ownBytes, where) {
  const copy = Uint8Array.from(ownBytes);
  for (const [name, fn] of Object.entries(fns)) {
    assert.equal(hex(fn(view)), hex(reference[name](copy)), `${name}: ${where}`);
    assert.equal(hex(fn(view, 0x9abcdef0)), hex(reference[name](copy, 0x9abcdef0)), `${name} with state: ${where}`);
  }
}

test('a Buffer and a Uint8Array with the same bytes give the same result', () => {
  const rng = new Random('buffer-vs-array');
  for (const length of [1, 7, 64, 1000, 4099]) {
    const array = rng.bytes(length);
    const buffer = Buffer.from(array);
    for (const fn of Object.values(fns)) assert.equal(fn(buffer), fn(array), `length ${length}`);
    expectOwnBytes(buffer, array, `Buffer of ${length}`);
  }
});

test('pooled Buffer slices give only their own bytes', skipUnless('bufferPool'), () => {
  const neighbours = [Buffer.from('AAAAAAAA'), Buffer.from('small'), Buffer.from('ZZZZZZZZ'), Buffer.from('\u20ac!')];
  for (const b of neighbours) {
    // The fixture only shows something if the slice shares a larger pool.
    assert.ok(b.buffer.byteLength > b.length, `${JSON.stringify(b.toString())} is not pooled`);
    expectOwnBytes(b, [...b], `pooled ${JSON.stringify(b.toString())} at ${b.byteOffset}`);
  }
  for (const fn of Object.values(fns)) assert.equal(fn(neighbours[1]), fn('small'));
});

test('subarrays at every offset 0..63 of a larger buffer', () => {
  const rng = new Random('subarray');
  const big = rng.bytes(64 + 1024 + 64);
  for (let offset = 0; offset < 64; offset++) {
    // One length per offset from a spread, plus the rest of the buffer.
    for (const length of [0, 1, 15, 16, 17, 63, 64, 65, 200, 1 + rng.below(1024), big.length - offset]) {
      const view = big.subarray(offset, offset + length);
      expectOwnBytes(view, big.slice(offset, offset + length), `offset ${offset}, length ${length}, seed ${seed}`);
    }
  }
});

test('views with a byte offset into an ArrayBuffer, and other Uint8Arrays', skipUnless('resizableBuffers'), () => {
  const rng = new Random('arraybuffer');
  const ab = new ArrayBuffer(512);
  new Uint8Array(ab).set(rng.bytes(512));
  const shared = new SharedArrayBuffer(300);
  new Uint8Array(shared).set(rng.bytes(300));
  class Bytes extends Uint8Array {}
  const resizable = new ArrayBuffer(100, { maxByteLength: 400 });
  const tracking = new Uint8Array(resizable, 8); // follows the buffer's length
  resizable.resize(333);
  tracking.set(rng.bytes(tracking.length));

  const views = [
    ['offset 13, length 100', new Uint8Array(ab, 13, 100)],
    ['offset 1 to the end', new Uint8Array(ab, 1)],
    ['offset 511, length 1', new Uint8Array(ab, 511, 1)],
    ['Buffer over offset 77', Buffer.from(ab, 77, 301)],
    ['on a SharedArrayBuffer', new Uint8Array(shared, 3, 290)],
    ['a Uint8Array subclass', new Bytes(ab, 40, 60)],
    ['length-tracking view after a resize', tracking],
  ];
  for (const [name, view] of views) {
    const own = new Uint8Array(view.buffer).slice(view.byteOffset, view.byteOffset + view.length);
    assert.equal(own.length, view.length);
    expectOwnBytes(view, own, name);
  }
});

test('empty views give back the state', () => {
  const ab = new ArrayBuffer(64);
  new Uint8Array(ab).fill(0x5a);
  const detached = new ArrayBuffer(32);
  const onDetached = new Uint8Array(detached, 4, 8);
  structuredClone(detached, { transfer: [detached] });
  assert.equal(onDetached.length, 0);
  const empties = [
    ['new Uint8Array(0)', new Uint8Array(0)],
    ['zero length at an offset', new Uint8Array(ab, 5, 0)],
    ['at the end of its buffer', new Uint8Array(ab, 64)],
    ['empty subarray', Buffer.alloc(32, 1).subarray(10, 10)],
    ['on an empty ArrayBuffer', new Uint8Array(new ArrayBuffer(0))],
    ['on a detached buffer', onDetached],
  ];
  for (const [name, view] of empties) {
    for (const [fnName, fn] of Object.entries(fns)) {
      assert.equal(fn(view), 0, `${fnName} ${name}`);
      assert.equal(fn(view, 0xdeadbeef), 0xdeadbeef, `${fnName} ${name}`);
    }
  }
});

test('every offset and length across the JavaScript short path, on every path a call takes', () => {
  const { paths, limits } = require('./paths');
  const rng = new Random('short-path');
  const top = Math.max(limits.bytes, 0) + 64;
  const big = rng.bytes(16 + top + 16);
  for (let offset = 0; offset < 16; offset++) {
    for (let length = 0; length <= top; length++) {
      const view = big.subarray(offset, offset + length);
      const copy = big.slice(offset, offset + length);
      const state = rng.uint32();
      const want = { crc32: reference.crc32(copy, state), crc32c: reference.crc32c(copy, state) };
      for (const [path, fns] of paths) {
        for (const kind of ['crc32', 'crc32c']) {
          assert.equal(hex(fns[kind](view, state)), hex(want[kind]), `${path}: ${kind}, offset ${offset}, length ${length}, seed ${seed}`);
        }
      }
    }
  }
  // Strings of every length up to the string limit + 64, from characters of
  // each UTF-8 length and lone surrogates, so every way a character can
  // straddle the limit is met.
  const alphabet = ['a', '\u0000', '\u00e9', '\u07ff', '\u0800', '\u20ac', '\uffff', '\ud83d\ude00', '\ud800', '\udfff'];
  for (let length = 0; length <= limits.string + 64; length++) {
    let text = '';
    while (text.length < length) text += rng.pick(alphabet);
    text = text.slice(0, length); // may cut a pair: a lone surrogate at the end
    const bytes = Buffer.from(text, 'utf8');
    const state = rng.uint32();
    for (const [path, fns] of paths) {
      for (const kind of ['crc32', 'crc32c']) {
        assert.equal(hex(fns[kind](text, state)), hex(reference[kind](bytes, state)), `${path}: ${kind}, ${length} units, seed ${seed}`);
      }
    }
  }
});

test('a view goes to the backend exactly from the byte limit up, whatever the limit', () => {
  // The short path tells a short view by the bytes at a few indices,
  // undefined past the end (from 32 bytes on it then takes the length from
  // the intrinsic getter). Limits on either side of each index it reads,
  // and lengths on either side of each limit.
  const { backend } = require('./paths');
  const { withShortInputs } = require('../../lib/short-input.js');
  const rng = new Random('byte-limits');
  const big = rng.bytes(3 + 160);
  for (const limit of [1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 80, 81, 96, 97]) {
    const called = [];
    const counting = {
      crc32: (input, state) => (called.push(input.length), backend.crc32(input, state)),
      crc32c: (input, state) => (called.push(input.length), backend.crc32c(input, state)),
    };
    const entry = withShortInputs(counting, { bytes: limit, string: 0 });
    for (let length = 0; length <= limit + 40; length++) {
      const view = big.subarray(3, 3 + length);
      const copy = big.slice(3, 3 + length);
      for (const kind of ['crc32', 'crc32c']) {
        called.length = 0;
        const state = rng.uint32();
        const where = `${kind}, limit ${limit}, length ${length}, seed ${seed}`;
        assert.equal(hex(entry[kind](view, state)), hex(reference[kind](copy, state)), where);
        assert.deepEqual(called, length < limit ? [] : [length], `backend calls: ${where}`);
      }
    }
  }
});

// The short path takes a view's length from the intrinsic getter, taken at
// load: an own `length`, a subclass's, or a getter patched afterwards on
// %TypedArray%.prototype or on Uint8Array.prototype is never run, by any
// path (the WebAssembly backend's own scratch view included), and the bytes
// are the view's own.
test('a view whose length is redefined or patched gives its own bytes, the accessor never run', () => {
  const { paths } = require('./paths');
  const TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
  const original = Object.getOwnPropertyDescriptor(TypedArrayPrototype, 'length');
  let runs = 0;
  const lying = { get: () => { runs++; return 3; }, configurable: true };
  class Lying extends Uint8Array {
    get length() { runs++; return 3; }
  }
  // Each prototype patch, and how it is undone.
  const none = { patch() {}, undo() {} };
  const onTypedArray = {
    patch: () => Object.defineProperty(TypedArrayPrototype, 'length', lying),
    undo: () => Object.defineProperty(TypedArrayPrototype, 'length', original),
  };
  const onUint8Array = {
    patch: () => Object.defineProperty(Uint8Array.prototype, 'length', lying),
    undo: () => delete Uint8Array.prototype.length,
  };
  const rng = new Random('redefined-length');
  try {
    for (let n = 0; n <= 100; n++) {
      const bytes = rng.bytes(n);
      // Worked out before any patch: the reference reads the length itself.
      const want = { crc32: hex(reference.crc32(bytes)), crc32c: hex(reference.crc32c(bytes)) };
      const own = Uint8Array.from(bytes);
      Object.defineProperty(own, 'length', lying);
      const sub = new Lying(n);
      sub.set(bytes);
      for (const [name, view, { patch, undo }] of [
        ['own length', own, none],
        ['subclass', sub, none],
        ['patched %TypedArray%.prototype', Uint8Array.from(bytes), onTypedArray],
        ['patched Uint8Array.prototype', Uint8Array.from(bytes), onUint8Array],
      ]) {
        for (const [path, fns] of paths) {
          for (const kind of ['crc32', 'crc32c']) {
            const before = runs;
            patch();
            let got;
            try {
              got = hex(fns[kind](view));
            } finally {
              undo();
            }
            assert.equal(got, want[kind], `${path}: ${kind}, ${name}, ${n} bytes, seed ${seed}`);
            assert.equal(runs, before, `${path}: ${kind}, ${name}, ${n} bytes: a redefined length accessor ran`);
          }
        }
      }
    }
  } finally {
    Object.defineProperty(TypedArrayPrototype, 'length', original);
    delete Uint8Array.prototype.length;
  }
  assert.equal(runs, 0, 'no redefined length accessor ran');
});
