'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { crc32, crc32c } = require('./addon');
const { reference, hex } = require('../shared/reference.js');
const { Random, seed } = require('../shared/random.js');
const { skipUnless } = require('./lacks.js');

const fns = { crc32, crc32c };
const ascending = Uint8Array.from({ length: 32 }, (_, i) => i);
const descending = Uint8Array.from({ length: 32 }, (_, i) => 31 - i);

// [name, input, initial state or undefined, expected crc32, expected crc32c]
const vectors = [
  ['check value, string', '123456789', undefined, 3421780262, 3808858755],
  ['check value, bytes', new TextEncoder().encode('123456789'), undefined, 0xcbf43926, 0xe3069283],
  ['check value from state 0xFFFFFFFF', '123456789', 0xffffffff, 0xd202d277, 0xa71c05df],
  ['32 x 0x00', new Uint8Array(32), undefined, 0x190a55ad, 0x8a9136aa],
  ['32 x 0xFF', new Uint8Array(32).fill(0xff), undefined, undefined, 0x62a8ab43],
  ['32 ascending bytes', ascending, undefined, undefined, 0x46dd794e],
  ['32 descending bytes', descending, undefined, undefined, 0x113fdb5c],
  ['U+00E9 as a string', '\u00e9', undefined, 0x0e048d3e, 0x1bab8ddc],
  ['U+00E9 as bytes', Uint8Array.of(0xc3, 0xa9), undefined, 0x0e048d3e, 0x1bab8ddc],
];

test('known vectors', () => {
  for (const [name, input, state, want32, want32c] of vectors) {
    const args = state === undefined ? [input] : [input, state];
    if (want32 !== undefined) assert.equal(crc32(...args), want32, `crc32 ${name}`);
    if (want32c !== undefined) assert.equal(crc32c(...args), want32c, `crc32c ${name}`);
  }
});

test('empty input gives back the initial state', () => {
  const empties = ['', new Uint8Array(0), Buffer.alloc(0)];
  const states = [undefined, 0, 1, 0x7fffffff, 0x80000000, 0xcbf43926, 0xffffffff];
  for (const [name, fn] of Object.entries(fns)) {
    for (const input of empties) {
      for (const state of states) {
        assert.equal(fn(input, state), state ?? 0, `${name}(${JSON.stringify(input)}, ${state})`);
      }
      assert.equal(fn(input), 0, `${name} with the state missing`);
    }
  }
});

// Random data of random lengths at random offsets, from random states. The
// lengths reach past every block size a kernel is likely to use.
function randomCases(rng, count, maxLength) {
  const cases = [];
  for (let i = 0; i < count; i++) {
    const offset = rng.below(64);
    const length = rng.below(maxLength + 1);
    const data = rng.bytes(offset + length + rng.below(64)).subarray(offset, offset + length);
    const state = rng.below(4) === 0 ? undefined : rng.uint32();
    cases.push({ data, state, where: `length ${length}, offset ${offset}, state ${state}, seed ${seed}` });
  }
  return cases;
}

test('results are integers in 0..2^32-1, the top bit included', () => {
  const rng = new Random('range');
  let high = 0;
  for (const [name, fn] of Object.entries(fns)) {
    for (const { data, state } of randomCases(rng, 200, 100)) {
      const value = fn(data, state);
      assert.ok(Number.isInteger(value) && value >= 0 && value <= 0xffffffff, `${name} gave ${value}`);
      if (value >= 0x80000000) high++;
    }
  }
  // About half of 400 random checksums have the top bit set.
  assert.ok(high > 100, `only ${high} results had the top bit set`);
});

test('crc32 equals zlib.crc32 on random bytes, small to large', skipUnless('zlibCrc32'), () => {
  const rng = new Random('zlib-bytes');
  const cases = [
    ...randomCases(rng, 300, 300),
    ...randomCases(rng, 60, 70000),
    ...randomCases(rng, 3, 3 << 20),
  ];
  for (const { data, state, where } of cases) {
    assert.equal(hex(crc32(data, state)), hex(zlib.crc32(data, state ?? 0)), where);
  }
});

test('both functions equal a bitwise reference on random bytes', () => {
  const rng = new Random('bitwise');
  const cases = [...randomCases(rng, 200, 300), ...randomCases(rng, 20, 20000), ...randomCases(rng, 1, 300000)];
  for (const [name, fn] of Object.entries(fns)) {
    for (const { data, state, where } of cases) {
      assert.equal(hex(fn(data, state)), hex(reference[name](data, state)), `${name}: ${where}`);
    }
  }
});

// Code points from every UTF-8 length, with surrogates, paired and lone.
function randomString(rng, length) {
  const ranges = [
    [0x00, 0x7f],
    [0x80, 0x7ff],
    [0x800, 0xffff],
    [0x10000, 0x10ffff],
    [0xd800, 0xdfff],
  ];
  const units = [];
  while (units.length < length) {
    const [lo, hi] = rng.pick(ranges);
    const cp = lo + rng.below(hi - lo + 1);
    if (cp < 0x10000) units.push(cp);
    else units.push(0xd800 + ((cp - 0x10000) >> 10), 0xdc00 + ((cp - 0x10000) & 0x3ff));
  }
  let s = '';
  for (let i = 0; i < units.length; i += 8192) s += String.fromCharCode(...units.slice(i, i + 8192));
  return s;
}

test('strings checksum as their UTF-8 bytes, against zlib.crc32 and the reference', skipUnless('zlibCrc32'), () => {
  const rng = new Random('strings');
  const strings = [];
  for (let i = 0; i < 150; i++) strings.push(randomString(rng, rng.below(200)));
  for (let i = 0; i < 3; i++) strings.push(randomString(rng, 10000 + rng.below(90000)));
  // Latin-1 only, so V8 keeps it one byte per character.
  strings.push(Array.from({ length: 5000 }, (_, i) => String.fromCharCode(i % 256)).join(''));
  for (const s of strings) {
    const bytes = Buffer.from(s, 'utf8');
    const state = rng.uint32();
    const where = `string of ${s.length} units, seed ${seed}`;
    assert.equal(hex(crc32(s)), hex(zlib.crc32(s)), where);
    assert.equal(hex(crc32(s, state)), hex(zlib.crc32(s, state)), where);
    assert.equal(hex(crc32c(s, state)), hex(reference.crc32c(bytes, state)), where);
  }
});

// [name, string, its UTF-8 bytes in hex]
const utf8Cases = [
  ['U+00E9', '\u00e9', 'c3a9'],
  ['U+20AC', '\u20ac', 'e282ac'],
  ['U+1F600 as a surrogate pair', '\ud83d\ude00', 'f09f9880'],
  ['U+0000 inside', 'a\u0000b', '610062'],
  ['U+0000 alone', '\u0000', '00'],
  ['U+0000 at both ends', '\u0000x\u0000', '007800'],
  ['lone high surrogate', '\ud800', 'efbfbd'],
  ['lone low surrogate', '\udc00', 'efbfbd'],
  ['lone surrogate between letters', 'a\udbffb', '61efbfbd62'],
  ['pair in the wrong order', '\ude00\ud83d', 'efbfbdefbfbd'],
  ['high surrogate at the end', 'abc\ud83d', '616263efbfbd'],
];

test('strings are their UTF-8 bytes: NUL kept, lone surrogates as Node encodes them', () => {
  for (const [name, s, utf8] of utf8Cases) {
    // The fixture is Node's own encoding, which the module must match.
    assert.equal(Buffer.from(s, 'utf8').toString('hex'), utf8, `fixture ${name}`);
    const bytes = Buffer.from(utf8, 'hex');
    for (const [fnName, fn] of Object.entries(fns)) {
      assert.equal(hex(fn(s)), hex(reference[fnName](bytes)), `${fnName} ${name}`);
      assert.equal(hex(fn(s, 0x12345678)), hex(reference[fnName](bytes, 0x12345678)), `${fnName} ${name}, with state`);
    }
  }
});

test('strings of every V8 shape give the same bytes', () => {
  const base = 'h\u00e9llo w\u20acrld \ud83d\ude00 '.repeat(300);
  const shapes = [
    ['flat', base],
    ['concatenated', base.slice(0, 1000) + base.slice(1000)],
    ['sliced', ('#' + base + '#').slice(1, -1)],
    ['from a number', String(1234567890123)],
  ];
  for (const [name, s] of shapes) {
    const bytes = Buffer.from(s, 'utf8');
    for (const [fnName, fn] of Object.entries(fns)) {
      assert.equal(hex(fn(s)), hex(reference[fnName](bytes)), `${fnName} ${name}`);
    }
  }
});

// Where a string changes path: the loop's limit, the length up to which the
// native module takes strings as they are, and its stack copy's edge (4096
// bytes less the 5 it keeps spare); on each path a call can take, with the
// characters that change length in UTF-8 (two-, three- and four-byte ones,
// lone surrogates) first, last and across each edge.
test('strings at every edge between paths give their UTF-8 bytes on every path', () => {
  const { paths, limits } = require('./paths');
  const specials = ['\u00e9', '\u20ac', '\ud83d\ude00', '\ud800', '\udfff', '\udbff\udbff'];
  const lengths = new Set([0, 1, 15, 16, 17, 31, 32, 33]);
  for (const edge of [limits.string, limits.direct]) {
    if (edge === undefined) continue;
    for (let d = -3; d <= 3; d++) lengths.add(edge + d);
  }
  const strings = [];
  for (const n of lengths) {
    if (n < 0) continue;
    for (const c of specials) {
      strings.push('a'.repeat(n));
      strings.push((c + 'a'.repeat(n)).slice(0, Math.max(n, c.length)));
      strings.push(('a'.repeat(n) + c).slice(-Math.max(n, c.length)));
      // The character across the middle, where a piece or a copy could cut.
      strings.push('a'.repeat(n >> 1) + c + 'b'.repeat(n - (n >> 1)));
    }
  }
  // UTF-8 lengths on each side of the stack copy's edge, the last character
  // of each width ending there.
  for (let bytes = 4086; bytes <= 4096; bytes++) {
    for (const c of specials) {
      const width = Buffer.byteLength(c);
      if (bytes >= width) strings.push('x'.repeat(bytes - width) + c);
    }
  }
  for (const s of strings) {
    const bytes = Buffer.from(s, 'utf8');
    for (const [path, { crc32: c32, crc32c: c32c }] of paths) {
      const where = `${path}, ${s.length} units, ${bytes.length} bytes, ending ${JSON.stringify(s.slice(-2))}`;
      assert.equal(hex(c32(s)), hex(reference.crc32(bytes)), where);
      assert.equal(hex(c32c(s, 0x9e3779b9)), hex(reference.crc32c(bytes, 0x9e3779b9)), where);
    }
  }
});
