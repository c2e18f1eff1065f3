'use strict';
// What each argument accepts, how the state is coerced, and how refusals look.
const test = require('node:test');
const assert = require('node:assert/strict');
const { reference } = require('../shared/reference.js');
const { paths } = require('./paths');

// Every case on every path a call can take (./paths.js).
const calls = paths.flatMap(([path, { crc32, crc32c }]) => [
  [`${path}: crc32`, crc32],
  [`${path}: crc32c`, crc32c],
]);
const kindOf = (name) => name.slice(name.lastIndexOf(' ') + 1);
const data = new TextEncoder().encode('state matters here');

// [label, value, the uint32 it must become]
const states = [
  ['0', 0, 0],
  ['-0', -0, 0],
  ['1', 1, 1],
  ['4294967295', 4294967295, 4294967295],
  ['-1', -1, 4294967295],
  ['1.9', 1.9, 1],
  ['-1.9', -1.9, 4294967295],
  ['2^31', 2 ** 31, 2 ** 31],
  ['-2^31', -(2 ** 31), 2 ** 31],
  ['4294967296', 4294967296, 0],
  ['4294967297', 4294967297, 1],
  ['2^53 + 2', 2 ** 53 + 2, 2],
  ['1e21', 1e21, 3735027712],
  ['NaN', NaN, 0],
  ['Infinity', Infinity, 0],
  ['-Infinity', -Infinity, 0],
  ['Number.MIN_VALUE', Number.MIN_VALUE, 0],
];

test('the state goes through ToUint32', () => {
  for (const [name, fn] of calls) {
    for (const [label, value, uint32] of states) {
      // Empty input hands the converted state straight back.
      assert.equal(fn('', value), uint32, `${name}('', ${label})`);
      assert.equal(fn(data, value), reference[kindOf(name)](data, uint32), `${name}(data, ${label})`);
    }
  }
});

test('undefined, null and a missing state are absent, which is 0', () => {
  for (const [name, fn] of calls) {
    const expected = reference[kindOf(name)](data, 0);
    assert.equal(fn(data), expected, `${name} missing`);
    assert.equal(fn(data, undefined), expected, `${name} undefined`);
    assert.equal(fn(data, null), expected, `${name} null`);
    assert.equal(fn(data, 0), expected, `${name} 0`);
    assert.equal(fn(''), 0, name);
    assert.equal(fn('', null), 0, name);
  }
});

const FIRST_MESSAGE = 'Value is none of these types `Uint8Array`, `string`, ';
const secondMessage = (typeName) => `Failed to convert napi value ${typeName} into type \`unsigned 32-bit integer\``;

// A thrown error is a plain Error with its own code and nothing else added.
function expectRefusal(call, code, message, where) {
  let caught;
  try {
    call();
  } catch (e) {
    caught = e;
  }
  assert.ok(caught !== undefined, `${where}: nothing was thrown`);
  assert.equal(caught.constructor, Error, where);
  assert.equal(Object.getPrototypeOf(caught), Error.prototype, where);
  assert.equal(caught.code, code, where);
  assert.ok(Object.hasOwn(caught, 'code'), `${where}: code is not its own`);
  assert.equal(caught.message, message, where);
  assert.ok(!Object.hasOwn(caught, 'cause'), `${where}: has a cause`);
}

// Probes that would show if the module ran JavaScript to convert a value.
function trap(log) {
  return {
    valueOf: () => log.push('valueOf'),
    toString: () => log.push('toString'),
    [Symbol.toPrimitive]: () => log.push('toPrimitive'),
  };
}

const badInputs = [
  ['Uint8ClampedArray', new Uint8ClampedArray(4)],
  ['Int8Array', new Int8Array(4)],
  ['Uint16Array', new Uint16Array(4)],
  ['Int32Array', new Int32Array(4)],
  ['Float32Array', new Float32Array(4)],
  ['Float64Array', new Float64Array(4)],
  ['BigUint64Array', new BigUint64Array(4)],
  ['DataView', new DataView(new ArrayBuffer(4))],
  ['ArrayBuffer', new ArrayBuffer(4)],
  ['SharedArrayBuffer', new SharedArrayBuffer(4)],
  ['String object', new String('x')],
  ['number', 42],
  ['boolean', true],
  ['array of numbers', [1, 2, 3]],
  ['null', null],
  ['undefined', undefined],
  ['plain object', {}],
  ['Buffer-like object', { buffer: new ArrayBuffer(4), byteOffset: 0, length: 4 }],
  ['Proxy of a Uint8Array', new Proxy(new Uint8Array(4), {})],
  ['symbol', Symbol('x')],
  ['bigint', 10n],
  ['function', () => 'x'],
];

test('a first argument that is neither a Uint8Array nor a string is refused', () => {
  for (const [name, fn] of calls) {
    for (const [label, value] of badInputs) {
      expectRefusal(() => fn(value), 'InvalidArg', FIRST_MESSAGE, `${name}(${label})`);
      expectRefusal(() => fn(value, 5), 'InvalidArg', FIRST_MESSAGE, `${name}(${label}, 5)`);
    }
    expectRefusal(() => fn(), 'InvalidArg', FIRST_MESSAGE, `${name}()`);
    const log = [];
    expectRefusal(() => fn(trap(log)), 'InvalidArg', FIRST_MESSAGE, `${name}(object with conversions)`);
    assert.deepEqual(log, [], `${name} converted its first argument by calling JavaScript`);
  }
});

const badStates = [
  ['string', 'x', 'String'],
  ['numeric string', '5', 'String'],
  ['empty string', '', 'String'],
  ['boolean', true, 'Boolean'],
  ['bigint', 1n, 'Unknown'],
  ['Number object', new Number(5), 'Object'],
  ['function', () => 5, 'Function'],
  ['symbol', Symbol('s'), 'Symbol'],
  ['plain object', {}, 'Object'],
  ['array', [5], 'Object'],
  ['Date', new Date(0), 'Object'],
];

test('a state that is not a number is refused, naming its type', () => {
  for (const [name, fn] of calls) {
    // Refused after a string input too, whose copy must then be freed.
    for (const input of [data, 'a string input']) {
      for (const [label, value, typeName] of badStates) {
        expectRefusal(() => fn(input, value), 'NumberExpected', secondMessage(typeName), `${name}(input, ${label})`);
      }
    }
    const log = [];
    expectRefusal(() => fn(data, trap(log)), 'NumberExpected', secondMessage('Object'), `${name} trapped state`);
    assert.deepEqual(log, [], `${name} converted its state by calling JavaScript`);
  }
});

test('a state whose valueOf frees the input is refused before it can run', () => {
  // A host that converted the state with valueOf would free the 64 MiB the
  // kernel is about to read, and the call would crash or read freed memory.
  for (const [name, fn] of calls) {
    const input = new Uint8Array(64 * 1024 * 1024);
    const log = [];
    const state = {
      valueOf() {
        log.push('valueOf');
        structuredClone(input.buffer, { transfer: [input.buffer] });
        return 0;
      },
    };
    expectRefusal(() => fn(input, state), 'NumberExpected', secondMessage('Object'), `${name} detaching state`);
    assert.deepEqual(log, [], `${name} ran the state's valueOf`);
    assert.equal(input.length, 64 * 1024 * 1024, `${name}: the input was detached`);
  }
});

test('with both arguments wrong, the first one is reported', () => {
  const pairs = [
    [42, 'x'],
    [{}, Symbol('s')],
    [undefined, 1n],
    [new Int8Array(2), new Number(1)],
  ];
  for (const [name, fn] of calls) {
    for (const [input, state] of pairs) {
      expectRefusal(() => fn(input, state), 'InvalidArg', FIRST_MESSAGE, `${name}(${String(input)}, ...)`);
    }
  }
});

test('arguments after the second are ignored, refusable ones included', () => {
  for (const [name, fn] of calls) {
    assert.equal(fn(data, 7, 'junk', Symbol('x'), {}), fn(data, 7), name);
    // A third argument is not taken as the state.
    assert.equal(fn(data, undefined, 123), fn(data), name);
    assert.equal(fn(data, null, 1n), fn(data), name);
  }
});

test('the receiver is not used', () => {
  for (const [name, fn] of calls) {
    const expected = reference[kindOf(name)](data, 99);
    const receivers = [undefined, null, 0, 'str', Symbol('r'), {}, new Uint8Array(8), calls, () => {}];
    for (const receiver of receivers) {
      assert.equal(fn.call(receiver, data, 99), expected, `${name}.call(${String(receiver)})`);
      assert.equal(Reflect.apply(fn, receiver, [data, 99]), expected, `${name} via Reflect.apply`);
    }
    assert.equal({ method: fn }.method(data, 99), expected, `${name} as a method`);
    assert.equal(fn.bind(42, data)(99), expected, `${name} bound`);
  }
});
