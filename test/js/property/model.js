'use strict';
// What a call must give, worked out from the arguments alone: the checksum,
// from references that share nothing with the module (zlib.crc32 for CRC-32,
// the bitwise reference for CRC-32C), or the one error that the argument
// contract names. And fast-check arbitraries for every kind of argument
// JavaScript has.
const zlib = require('node:zlib');
const { types } = require('node:util');
const fc = require('fast-check');
const { pseudoRandomBytes } = require('../../shared/pseudo-random.js');
const { reference } = require('../../shared/reference.js');

// Kept moderate: the same suite runs under an emulator for the Arm builds.
const runs = Number(process.env.HWCRC_PROPERTY_RUNS || 200);
const options = (extra = {}) => ({
  numRuns: runs,
  ...(process.env.HWCRC_PROPERTY_SEED ? { seed: Number(process.env.HWCRC_PROPERTY_SEED) } : {}),
  ...extra,
});

const crc32cBitwise = (bytes, state) => reference.crc32c(bytes, state);

// A copy of a view's own bytes. A detached or out-of-bounds view has none:
// slice() refuses those with a TypeError. (Reading .length instead is not
// safe here: V8 in Node 20, once a function has seen views of resizable
// buffers, can give a detached view's old length in optimised code.)
function copyOfView(view) {
  try {
    return Uint8Array.prototype.slice.call(view);
  } catch (error) {
    if (error instanceof TypeError) return new Uint8Array(0);
    throw error;
  }
}

const INPUT_MESSAGE = 'Value is none of these types `Uint8Array`, `string`, ';
const stateMessage = (name) => `Failed to convert napi value ${name} into type \`unsigned 32-bit integer\``;
const STATE_TYPE_NAMES = {
  string: 'String',
  boolean: 'Boolean',
  bigint: 'Unknown',
  symbol: 'Symbol',
  function: 'Function',
  object: 'Object',
};

// { value } for a checksum or { code, message } for the error thrown.
function expected(kind, args) {
  const [input, state] = args;
  let bytes;
  if (types.isUint8Array(input)) bytes = copyOfView(input);
  else if (typeof input === 'string') bytes = Buffer.from(input, 'utf8');
  else return { code: 'InvalidArg', message: INPUT_MESSAGE };

  let start;
  if (state === undefined || state === null) start = 0;
  else if (typeof state === 'number') start = state >>> 0;
  else return { code: 'NumberExpected', message: stateMessage(STATE_TYPE_NAMES[typeof state]) };

  if (kind === 'crc32c') return { value: crc32cBitwise(bytes, start) };
  // zlib encodes a string itself: a second, independent way to UTF-8.
  return { value: zlib.crc32(typeof input === 'string' ? input : bytes, start) };
}

// Calls fn and compares with the model; a failure message says what differed.
function check(fn, kind, args) {
  const want = expected(kind, args);
  let got;
  try {
    got = { value: fn(...args) };
  } catch (error) {
    if (!(error instanceof Error) || Object.getPrototypeOf(error) !== Error.prototype) {
      throw new Error(`${kind} threw something other than a plain Error: ${String(error)}`, { cause: error });
    }
    if (Object.hasOwn(error, 'cause')) throw new Error(`${kind} threw an Error with a cause`, { cause: error });
    got = { code: error.code, message: error.message };
  }
  if ('value' in got && !(Number.isInteger(got.value) && got.value >= 0 && got.value < 2 ** 32)) {
    throw new Error(`${kind} returned ${got.value}, not an unsigned 32-bit integer`);
  }
  const same = 'value' in want ? got.value === want.value : got.code === want.code && got.message === want.message;
  if (!same) throw new Error(`${kind}: got ${JSON.stringify(got)}, want ${JSON.stringify(want)}`);
}

// Objects that count every attempt to read or convert them: the module must
// run no JavaScript while it converts its arguments.
const touches = { count: 0 };
function spyObject() {
  const touch = () => {
    touches.count++;
    return 0;
  };
  return {
    valueOf: touch,
    toString: touch,
    [Symbol.toPrimitive]: touch,
    get length() {
      return touch();
    },
    get buffer() {
      return touch();
    },
  };
}
function spyProxy(target) {
  const handler = {};
  for (const trap of ['get', 'has', 'ownKeys', 'getOwnPropertyDescriptor', 'getPrototypeOf', 'apply']) {
    handler[trap] = (...args) => {
      touches.count++;
      return Reflect[trap](...args);
    };
  }
  return new Proxy(target, handler);
}

// Content bytes: mostly short, now and then long enough to cross every
// kernel's block sizes (made from a seed, so shrinking stays quick).
const contentBytes = fc.oneof(
  { weight: 9, arbitrary: fc.uint8Array({ maxLength: 300 }) },
  {
    weight: 1,
    arbitrary: fc
      .record({ length: fc.integer({ min: 301, max: 100000 }), seed: fc.integer() })
      .map(({ length, seed }) => pseudoRandomBytes(length, seed)),
  },
);

const backings = [
  'ArrayBuffer',
  'SharedArrayBuffer',
  'resizable',
  'resizable, length-tracking',
  'detached',
  'Buffer',
  'Buffer slice of the pool',
  'Uint8Array subclass',
];

// A Uint8Array (or Buffer) over every kind of memory, at an offset, possibly
// resized or detached after it was made.
const uint8View = fc
  .record({
    bytes: contentBytes,
    before: fc.nat(70),
    after: fc.nat(70),
    backing: fc.constantFrom(...backings),
    resize: fc.nat(1000),
  })
  .map(({ bytes, before, after, backing, resize }) => {
    const size = before + bytes.length + after;
    let view;
    if (backing === 'Buffer') {
      view = Buffer.from(bytes);
    } else if (backing === 'Buffer slice of the pool') {
      view = Buffer.concat([Buffer.alloc(before, 0xa5), bytes, Buffer.alloc(after, 0x5a)]).subarray(
        before,
        before + bytes.length,
      );
    } else if (backing === 'Uint8Array subclass') {
      class Bytes extends Uint8Array {}
      view = new Bytes(new ArrayBuffer(size), before, bytes.length);
      view.set(bytes);
    } else if (backing === 'SharedArrayBuffer') {
      view = new Uint8Array(new SharedArrayBuffer(size), before, bytes.length);
      view.set(bytes);
    } else if (backing.startsWith('resizable')) {
      const maxByteLength = size + 512;
      const buffer = new ArrayBuffer(size, { maxByteLength });
      view = backing.endsWith('tracking')
        ? new Uint8Array(buffer, before)
        : new Uint8Array(buffer, before, bytes.length);
      view.set(bytes);
      buffer.resize(resize % (maxByteLength + 1)); // may leave a fixed view out of bounds
    } else {
      const buffer = new ArrayBuffer(size);
      view = new Uint8Array(buffer, before, bytes.length);
      view.set(bytes);
      if (backing === 'detached') structuredClone(buffer, { transfer: [buffer] });
    }
    // fast-check prints this in a report; its own printer would throw on a
    // detached or out-of-bounds view.
    const shown = `${backing} view of [${Array.from(bytes.subarray(0, 32)).join(',')}${bytes.length > 32 ? ',...' : ''}]`;
    view[fc.toStringMethod] = () => `${shown} (${bytes.length} bytes, offset ${before}, after ${after}, resize ${resize})`;
    return view;
  });

const otherViewTypes = [
  Int8Array,
  Uint8ClampedArray,
  Int16Array,
  Uint16Array,
  Int32Array,
  Uint32Array,
  Float32Array,
  Float64Array,
  BigInt64Array,
  BigUint64Array,
  DataView,
];
// Byte containers that are not Uint8Arrays: every other typed array, DataView,
// bare buffers, and a proxy that hides a Uint8Array.
const otherBinary = fc
  .record({ type: fc.nat(otherViewTypes.length + 2), count: fc.nat(16), shared: fc.boolean() })
  .map(({ type, count, shared }) => {
    const Memory = shared ? SharedArrayBuffer : ArrayBuffer;
    if (type === otherViewTypes.length) return new Memory(count);
    if (type === otherViewTypes.length + 1) return spyProxy(new Uint8Array(count));
    if (type === otherViewTypes.length + 2) return new Uint8Array(count).buffer;
    const View = otherViewTypes[type];
    const width = View.BYTES_PER_ELEMENT ?? 1;
    return new View(new Memory((count + 1) * width), width, View === DataView ? count : count);
  });

// Strings built from the characters that matter: NUL, lone and paired
// surrogates, one- to four-byte UTF-8, plus fast-check's full range.
const trickyString = fc.oneof(
  fc.string({ unit: 'binary' }),
  fc
    .array(fc.constantFrom('\u0000', 'a', '\u00e9', '\u20ac', '\u{1f600}', '\ud800', '\udbff', '\udc00', '\udfff'), {
      maxLength: 40,
    })
    .map((chars) => chars.join('')),
  fc.string({ unit: 'grapheme', maxLength: 3000 }),
);

const jsValue = fc.oneof(
  fc.anything({ withBigInt: true, withBoxedValues: true, withMap: true, withSet: true, withTypedArray: true }),
  fc.constantFrom(undefined, null, true, false, 0, -0, NaN, Infinity, -Infinity, 10n, Symbol('s'), () => 1),
  fc.constant(null).map(() => spyObject()),
  fc.constant(null).map(() => spyProxy({})),
  fc.constant(null).map(() => new Number(5)),
  fc.constant(null).map(() => new String('abc')),
);

const input = fc.oneof(
  { weight: 4, arbitrary: uint8View },
  { weight: 3, arbitrary: trickyString },
  { weight: 2, arbitrary: otherBinary },
  { weight: 2, arbitrary: jsValue },
);

const state = fc.oneof(
  { weight: 3, arbitrary: fc.constantFrom(undefined, null) },
  { weight: 3, arbitrary: fc.integer({ min: 0, max: 0xffffffff }) },
  {
    weight: 3,
    arbitrary: fc.oneof(
      fc.double(),
      fc.integer(),
      fc.constantFrom(2 ** 32, 2 ** 32 + 1, 2 ** 53, -(2 ** 31), -1, 1.9, -1.9, 2 ** 64, -0),
    ),
  },
  { weight: 1, arbitrary: fc.oneof(fc.string({ maxLength: 4 }), fc.bigInt(), fc.boolean()) },
  { weight: 2, arbitrary: jsValue },
);

// The arguments of one call: none, one or two, and now and then a third that
// must be ignored.
const callArgs = fc.oneof(
  { weight: 1, arbitrary: fc.constant([]) },
  { weight: 2, arbitrary: input.map((value) => [value]) },
  { weight: 8, arbitrary: fc.tuple(input, state) },
  { weight: 1, arbitrary: fc.tuple(input, state, jsValue) },
);

module.exports = {
  fc,
  options,
  expected,
  check,
  crc32cBitwise,
  touches,
  uint8View,
  trickyString,
  callArgs,
  copyOfView,
};
