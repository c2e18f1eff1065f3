'use strict';
// A result passed as the next call's state continues the checksum over the
// joined data, whatever the pieces are and however the data is cut.
const test = require('node:test');
const assert = require('node:assert/strict');
const { crc32, crc32c } = require('./addon');
const { reference, hex } = require('../shared/reference.js');
const { Random, seed } = require('../shared/random.js');

const fns = { crc32, crc32c };

test('every split of a buffer into two pieces', () => {
  const rng = new Random('two-pieces');
  const data = rng.bytes(2100);
  for (const [name, fn] of Object.entries(fns)) {
    const whole = fn(data);
    assert.equal(hex(whole), hex(reference[name](data)), name);
    for (let cut = 0; cut <= data.length; cut++) {
      const joined = fn(data.subarray(cut), fn(data.subarray(0, cut)));
      if (joined !== whole) assert.fail(`${name}: cut at ${cut} gave ${hex(joined)}, whole ${hex(whole)}, seed ${seed}`);
    }
  }
});

test('continuing from a given state equals one call from that state', () => {
  const rng = new Random('from-state');
  for (let i = 0; i < 100; i++) {
    const data = rng.bytes(rng.below(3000));
    const cut = rng.below(data.length + 1);
    const state = rng.uint32();
    for (const [name, fn] of Object.entries(fns)) {
      const where = `${name}: length ${data.length}, cut ${cut}, state ${state}, seed ${seed}`;
      assert.equal(fn(data.subarray(cut), fn(data.subarray(0, cut), state)), fn(data, state), where);
      assert.equal(hex(fn(data, state)), hex(reference[name](data, state)), where);
    }
  }
});

test('strings and Uint8Arrays mixed in one chain', () => {
  const rng = new Random('mixed');
  const text = 'pl\u00e4in \u20ac text \ud83d\ude00, \u0000 and more '.repeat(40);
  const codePoints = [...text];
  for (let round = 0; round < 30; round++) {
    const pieces = [];
    for (let at = 0; at < codePoints.length; ) {
      const n = rng.below(40);
      const piece = codePoints.slice(at, at + n).join('');
      at += n;
      // Cuts fall between code points, so each piece encodes on its own.
      pieces.push(rng.below(2) ? piece : new TextEncoder().encode(piece));
    }
    for (const [name, fn] of Object.entries(fns)) {
      let state;
      for (const piece of pieces) state = fn(piece, state);
      assert.equal(hex(state), hex(fn(text)), `${name}: round ${round}, seed ${seed}`);
    }
  }
});

test('a chain of many pieces of random sizes', () => {
  const rng = new Random('chain');
  const data = rng.bytes(400000);
  for (const [name, fn] of Object.entries(fns)) {
    const expected = reference[name](data);
    let state = 0;
    let pieces = 0;
    for (let at = 0; at < data.length; pieces++) {
      // Mostly small pieces, now and then a large one.
      const n = rng.below(8) === 0 ? rng.below(20000) : rng.below(100);
      state = fn(data.subarray(at, at + n), state);
      at += n;
    }
    assert.equal(hex(state), hex(expected), `${name}: ${pieces} pieces, seed ${seed}`);
  }
});
