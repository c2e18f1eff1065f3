'use strict';
// Short inputs in JavaScript, around either backend. A call into native code
// or WebAssembly has a fixed cost (for Node-API about as much as checksumming
// a hundred bytes here), so below a length measured per backend and per kind
// of input (`npm run bench` prints where the two cross) `crc32` and `crc32c`
// run a slicing-by-16 loop here, and above it they call the backend as
// before. A string is encoded to UTF-8 on the way, a lone surrogate as
// U+FFFD, as Node-API and TextEncoder encode it.
//
// Only what is recognised without running any of the caller's JavaScript
// takes this path: a string, or a view whose intrinsic Symbol.toStringTag is
// "Uint8Array" (a Buffer, a subclass), with a state that is absent or a
// number. The getter and the string method are taken from the intrinsic
// prototypes when this file loads, so a proxy, a subclass or a patched
// prototype cannot change what is read. Everything else goes to the backend,
// which checks and refuses it exactly as it does alone.
//
// Once the tag says Uint8Array, the value is a typed array itself (a proxy
// has no tag), and reading it at an integer index never looks at a
// prototype or runs a getter: past the end, or on a detached buffer, it
// gives undefined. So a view is short when it has no byte at the index one
// below the limit, and one under 32 bytes is read until a byte is
// undefined; from 32 bytes on, the intrinsic length getter gives the
// length (taken from the prototype at load like the tag's, so nothing the
// caller defines is run).

const { CRC32, CRC32C } = require('./polynomials.js');

const uncurry = Function.prototype.call.bind(Function.prototype.bind, Function.prototype.call);
const TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
const intrinsicGetter = (key) => uncurry(Object.getOwnPropertyDescriptor(TypedArrayPrototype, key).get);
const tagOf = intrinsicGetter(Symbol.toStringTag);
const lengthOf = intrinsicGetter('length');
const charCodeAt = uncurry(String.prototype.charCodeAt);
const defineProperty = Object.defineProperty;

// Table k holds the register's change for a byte followed by k zero bytes:
// table 0 is the usual byte table, and 16 bytes are folded in one step by
// looking each up in the table of its distance from the end. The byte table
// is linear in the byte, so only its eight one-bit entries are shifted out
// bit by bit and every other entry is an XOR of two already made: this runs
// before V8 compiles anything, where each step counts.
function byteTable(polynomial) {
  const t = new Int32Array(16 * 256);
  let r = polynomial;
  t[128] = r;
  for (let bit = 64; bit > 0; bit >>= 1) {
    r = r & 1 ? (r >>> 1) ^ polynomial : r >>> 1;
    t[bit] = r;
  }
  for (let high = 2; high < 256; high <<= 1) {
    for (let low = 1; low < high; low++) t[high + low] = t[high] ^ t[low];
  }
  return t;
}

// Tables 1 to 15, from the byte table. Entry 384 (table 1's for byte 128)
// is never 0 once made.
function otherTables(t) {
  for (let i = 256; i < 16 * 256; i++) {
    const previous = t[i - 256];
    t[i] = t[previous & 0xff] ^ (previous >>> 8);
  }
  return t;
}

const slicingTables = (polynomial) => otherTables(byteTable(polynomial));

// The loops index one array of 16 tables at constant offsets: one address
// held through the loop instead of sixteen, which do not all fit in
// registers, and the offsets fold into the loads. The byte tables are made
// at load (the WebAssembly build's start-up check reads them), the other
// tables by the first call of their kind: a process that makes none, or
// only one kind, does not pay at start-up for both.
const TABLE32 = byteTable(CRC32);
const TABLE32C = byteTable(CRC32C);

// The register over the four UTF-8 bytes of a surrogate pair. A function of
// its own keeps the loop below small enough for V8 to inline into the
// callers, which measured a quarter faster on text without such pairs.
function updatePair(t, r, high, low) {
  const point = 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00);
  r = t[(r ^ (0xf0 | (point >> 18))) & 0xff] ^ (r >>> 8);
  r = t[(r ^ (0x80 | ((point >> 12) & 0x3f))) & 0xff] ^ (r >>> 8);
  r = t[(r ^ (0x80 | ((point >> 6) & 0x3f))) & 0xff] ^ (r >>> 8);
  return t[(r ^ (0x80 | (point & 0x3f))) & 0xff] ^ (r >>> 8);
}

// The register over a string's UTF-8 bytes, encoded on the way, one byte
// through the tables at a time. (Four ASCII characters in one slicing step
// measured no faster: reading the characters is the cost, not the tables.)
function updateString(t, r, s, n) {
  for (let i = 0; i < n; i++) {
    let c = charCodeAt(s, i);
    if (c < 0x80) {
      r = t[(r ^ c) & 0xff] ^ (r >>> 8);
      continue;
    }
    if (c < 0x800) {
      r = t[(r ^ (0xc0 | (c >> 6))) & 0xff] ^ (r >>> 8);
      r = t[(r ^ (0x80 | (c & 0x3f))) & 0xff] ^ (r >>> 8);
      continue;
    }
    if (c >= 0xd800 && c <= 0xdfff) {
      const next = i + 1 < n ? charCodeAt(s, i + 1) : 0;
      if (c <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
        r = updatePair(t, r, c, next);
        i++;
        continue;
      }
      // A lone surrogate: U+FFFD.
      c = 0xfffd;
    }
    r = t[(r ^ (0xe0 | (c >> 12))) & 0xff] ^ (r >>> 8);
    r = t[(r ^ (0x80 | ((c >> 6) & 0x3f))) & 0xff] ^ (r >>> 8);
    r = t[(r ^ (0x80 | (c & 0x3f))) & 0xff] ^ (r >>> 8);
  }
  return r;
}

// One block of 16 bytes from index i, the register folded into its first
// four. Small enough for V8 to inline, and called only with the tables and
// indices as constants, so it compiles as if written out at fixed indices
// for each table.
function block(t, r, input, i) {
  return (
    t[3840 + ((input[i] ^ r) & 0xff)] ^
    t[3584 + ((input[i + 1] ^ (r >>> 8)) & 0xff)] ^
    t[3328 + ((input[i + 2] ^ (r >>> 16)) & 0xff)] ^
    t[3072 + (input[i + 3] ^ (r >>> 24))] ^
    t[2816 + input[i + 4]] ^
    t[2560 + input[i + 5]] ^
    t[2304 + input[i + 6]] ^
    t[2048 + input[i + 7]] ^
    t[1792 + input[i + 8]] ^
    t[1536 + input[i + 9]] ^
    t[1280 + input[i + 10]] ^
    t[1024 + input[i + 11]] ^
    t[768 + input[i + 12]] ^
    t[512 + input[i + 13]] ^
    t[256 + input[i + 14]] ^
    t[input[i + 15]]
  );
}

// Eight bytes from index i, the register folded into the first four, by
// tables 7 to 0: the tail of a view after its blocks of 16, when it has 8
// bytes or more, in one step instead of eight dependent ones.
function step8(t, r, input, i) {
  return (
    t[1792 + ((input[i] ^ r) & 0xff)] ^
    t[1536 + ((input[i + 1] ^ (r >>> 8)) & 0xff)] ^
    t[1280 + ((input[i + 2] ^ (r >>> 16)) & 0xff)] ^
    t[1024 + (input[i + 3] ^ (r >>> 24))] ^
    t[768 + input[i + 4]] ^
    t[512 + input[i + 5]] ^
    t[256 + input[i + 6]] ^
    t[input[i + 7]]
  );
}

// The register over the bytes from index i to the end, fewer than 16: 8 in
// one step if there are that many, then one at a time. The byte at i is
// read first, so a view that ends at i costs one read past its end, as
// before the step, and no more: such reads are the dear ones.
function tail(t, r, input, i) {
  let b = input[i];
  if (b !== undefined && input[i + 7] !== undefined) {
    r = step8(t, r, input, i);
    i += 8;
    b = input[i];
  }
  for (; b !== undefined; b = input[++i]) r = t[(r ^ b) & 0xff] ^ (r >>> 8);
  return r;
}

// The register over a view of fewer than 32 bytes: one block of 16 at
// fixed indices if there is one, then 8 bytes in one step if there are
// that many, then byte by byte to the end.
function updateBelow32(t, r, input) {
  let i = 0;
  if (input[15] !== undefined) {
    r = block(t, r, input, 0);
    i = 16;
  }
  return tail(t, r, input, i);
}

// The register over a view of 32 bytes or more (and under the limit), 16
// bytes at a time over the whole blocks, then 8 if there are that many,
// then byte by byte to the end. Its length comes from the intrinsic getter,
// which V8 inlines here, so no byte is read past the end (such reads are
// the dear ones). The first two blocks, which every such view has, are read
// at fixed indices, which V8 compiles to the fewest checks; after them the
// index goes up one byte at a time (input[i++]), which costs fewer checks
// than input[i + k] with k a constant.
function updateBytes32(r, input) {
  const n = lengthOf(input);
  const end = n & ~15;
  r = block(TABLE32, r, input, 0);
  r = block(TABLE32, r, input, 16);
  let i = 32;
  while (i < end) {
    r =
      TABLE32[3840 + ((input[i++] ^ r) & 0xff)] ^
      TABLE32[3584 + ((input[i++] ^ (r >>> 8)) & 0xff)] ^
      TABLE32[3328 + ((input[i++] ^ (r >>> 16)) & 0xff)] ^
      TABLE32[3072 + (input[i++] ^ (r >>> 24))] ^
      TABLE32[2816 + input[i++]] ^
      TABLE32[2560 + input[i++]] ^
      TABLE32[2304 + input[i++]] ^
      TABLE32[2048 + input[i++]] ^
      TABLE32[1792 + input[i++]] ^
      TABLE32[1536 + input[i++]] ^
      TABLE32[1280 + input[i++]] ^
      TABLE32[1024 + input[i++]] ^
      TABLE32[768 + input[i++]] ^
      TABLE32[512 + input[i++]] ^
      TABLE32[256 + input[i++]] ^
      TABLE32[input[i++]];
  }
  if (i + 8 <= n) {
    r = step8(TABLE32, r, input, i);
    i += 8;
  }
  while (i < n) r = TABLE32[(r ^ input[i++]) & 0xff] ^ (r >>> 8);
  return r;
}

function updateBytes32c(r, input) {
  const n = lengthOf(input);
  const end = n & ~15;
  r = block(TABLE32C, r, input, 0);
  r = block(TABLE32C, r, input, 16);
  let i = 32;
  while (i < end) {
    r =
      TABLE32C[3840 + ((input[i++] ^ r) & 0xff)] ^
      TABLE32C[3584 + ((input[i++] ^ (r >>> 8)) & 0xff)] ^
      TABLE32C[3328 + ((input[i++] ^ (r >>> 16)) & 0xff)] ^
      TABLE32C[3072 + (input[i++] ^ (r >>> 24))] ^
      TABLE32C[2816 + input[i++]] ^
      TABLE32C[2560 + input[i++]] ^
      TABLE32C[2304 + input[i++]] ^
      TABLE32C[2048 + input[i++]] ^
      TABLE32C[1792 + input[i++]] ^
      TABLE32C[1536 + input[i++]] ^
      TABLE32C[1280 + input[i++]] ^
      TABLE32C[1024 + input[i++]] ^
      TABLE32C[768 + input[i++]] ^
      TABLE32C[512 + input[i++]] ^
      TABLE32C[256 + input[i++]] ^
      TABLE32C[input[i++]];
  }
  if (i + 8 <= n) {
    r = step8(TABLE32C, r, input, i);
    i += 8;
  }
  while (i < n) r = TABLE32C[(r ^ input[i++]) & 0xff] ^ (r >>> 8);
  return r;
}

// Below these lengths the loops here beat the backend's call (`npm run
// bench` measures the two side by side and prints where they cross): bytes
// for a Uint8Array, UTF-16 units for a string. Strings from the string
// limit up to `direct` units go to the native module as they are: it copies
// them onto its stack in one Node-API call, which costs less than encoding
// here up to about that length (beyond it, V8's conversion of a string that
// is not all ASCII falls behind TextEncoder's).
const LIMITS = {
  native: { bytes: 80, string: 28, direct: 48 },
  wasm: { bytes: 80, string: 32 },
};

// `crc32` and `crc32c` that take inputs shorter than `limits.bytes` bytes
// (a Uint8Array) or `limits.string` UTF-16 units (a string) here, and give
// everything else to `backend`'s own functions, which check and refuse
// what is not theirs. With `longStrings` (long-strings.js's, for the native
// backend), the strings above the limit go through what it makes of each
// backend function and `limits`. With `below32c` (checksum.js's), crc32c
// takes views under 32 bytes through it instead of updateBelow32.
function withShortInputs(backend, limits, longStrings, below32c = updateBelow32) {
  const byteLimit = limits.bytes;
  const stringLimit = limits.string;
  // A view is shorter than the limit when it has no byte at this index
  // (kept a small integer when the limit is unbounded, as the benchmark
  // sets it to time the loop alone; a limit below 1 counts as 1).
  const lastShort = Math.max(Math.min(byteLimit, 2 ** 30) - 1, 0);
  const backend32 = backend.crc32;
  const backend32c = backend.crc32c;
  const long32 = longStrings ? longStrings(backend32, limits) : backend32;
  const long32c = longStrings ? longStrings(backend32c, limits) : backend32c;

  // Small enough for V8 to inline into the caller, so the calls that go on
  // to the backend pay little for the checks here.
  function crc32(input, initialState) {
    // ToUint32, as napi_get_value_uint32 converts a number.
    if (initialState === undefined || initialState === null) initialState = 0;
    else if (typeof initialState === 'number') initialState >>>= 0;
    else return backend32(input, initialState);
    if (TABLE32[384] === 0) otherTables(TABLE32);
    if (typeof input === 'string') {
      if (input.length < stringLimit) return ~updateString(TABLE32, ~initialState, input, input.length) >>> 0;
      return long32(input, initialState);
    }
    if (tagOf(input) === 'Uint8Array' && input[lastShort] === undefined) {
      if (input[31] === undefined) return ~updateBelow32(TABLE32, ~initialState, input) >>> 0;
      return ~updateBytes32(~initialState, input) >>> 0;
    }
    return backend32(input, initialState);
  }

  function crc32c(input, initialState) {
    if (initialState === undefined || initialState === null) initialState = 0;
    else if (typeof initialState === 'number') initialState >>>= 0;
    else return backend32c(input, initialState);
    if (TABLE32C[384] === 0) otherTables(TABLE32C);
    if (typeof input === 'string') {
      if (input.length < stringLimit) return ~updateString(TABLE32C, ~initialState, input, input.length) >>> 0;
      return long32c(input, initialState);
    }
    if (tagOf(input) === 'Uint8Array' && input[lastShort] === undefined) {
      if (input[31] === undefined) return ~below32c(TABLE32C, ~initialState, input) >>> 0;
      return ~updateBytes32c(~initialState, input) >>> 0;
    }
    return backend32c(input, initialState);
  }

  // Named and declaring no parameters, as the backends' functions are.
  defineProperty(crc32, 'name', { __proto__: null, value: 'crc32' });
  defineProperty(crc32, 'length', { __proto__: null, value: 0 });
  defineProperty(crc32c, 'name', { __proto__: null, value: 'crc32c' });
  defineProperty(crc32c, 'length', { __proto__: null, value: 0 });
  return { crc32, crc32c };
}

// The tables go out too: their first 256 entries, the byte table, are the
// reference of the WebAssembly build's start-up check.
module.exports = { withShortInputs, slicingTables, LIMITS, TABLE32, TABLE32C };
