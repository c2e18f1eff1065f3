'use strict';
// The calls the browser page makes, built the same way in the page and in
// Node.js, which works out what each must give. Uses nothing of Node.js.

const { pseudoRandomBytes } = require('../shared/pseudo-random.js');

function inputs() {
  const backing = pseudoRandomBytes(70000, 7);
  return [
    ['digits', '123456789'],
    ['digit bytes', new TextEncoder().encode('123456789')],
    ['empty string', ''],
    ['empty bytes', new Uint8Array(0)],
    ['e acute', '\u00e9'],
    ['four-byte character', '\u{1f600}'],
    ['lone surrogates', 'a\ud800b\udfff'],
    ['NUL inside', 'a\u0000b'],
    ['32 zero bytes', new Uint8Array(32)],
    ['32 0xFF bytes', new Uint8Array(32).fill(0xff)],
    ['0x00 to 0x1F', Uint8Array.from({ length: 32 }, (_, i) => i)],
    ['0x1F down to 0x00', Uint8Array.from({ length: 32 }, (_, i) => 31 - i)],
    ['a view at an offset', new Uint8Array(backing.buffer, 3, 200)],
    ['a long view at an offset', new Uint8Array(backing.buffer, 5, 69000)],
    ['a long string', 'h\u00e9llo \u20ac \u{1f600} \ud800'.repeat(7000)],
  ];
}

const states = [undefined, null, 0, 0xffffffff, -1, 1.9, 2 ** 32, NaN, 12345];

// [label, args] of calls that must be refused.
function refusals() {
  return [
    ['number input', [42]],
    ['no arguments', []],
    ['null input', [null]],
    ['Int8Array', [new Int8Array(4)]],
    ['Uint8ClampedArray', [new Uint8ClampedArray(4)]],
    ['DataView', [new DataView(new ArrayBuffer(4))]],
    ['ArrayBuffer', [new ArrayBuffer(4)]],
    ['array of numbers', [[1, 2, 3]]],
    ['String object', [new String('x')]],
    ['proxy of a Uint8Array', [new Proxy(new Uint8Array(4), {})]],
    ['string state', ['x', '5']],
    ['boolean state', [new Uint8Array(4), true]],
    ['BigInt state', ['x', 1n]],
    ['Number object state', ['x', new Number(1)]],
    ['function state', ['x', () => 1]],
    ['symbol state', ['x', Symbol('s')]],
    ['object state', ['x', {}]],
    ['both wrong', [{}, 'x']],
  ];
}

const BIG_LENGTH = 16 * 1024 * 1024;
const bigInput = () => pseudoRandomBytes(BIG_LENGTH, 16);

module.exports = { inputs, states, refusals, bigInput, pseudoRandomBytes };
