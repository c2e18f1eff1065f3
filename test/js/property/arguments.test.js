'use strict';
// Arbitrary arguments of every JavaScript kind: each call gives the right
// checksum or exactly the error its argument contract names, and runs none
// of the caller's JavaScript on the way.
const test = require('node:test');
const assert = require('node:assert/strict');
const { crc32, crc32c } = require('../addon');
const { fc, options, check, touches, callArgs } = require('./model');

test('any arguments give the checksum or the one error the contract names', () => {
  fc.assert(
    fc.property(callArgs, (args) => {
      for (const [kind, fn] of [['crc32', crc32], ['crc32c', crc32c]]) {
        const before = touches.count;
        check(fn, kind, args);
        assert.equal(touches.count, before, `${kind} read or converted an argument through JavaScript`);
      }
    }),
    options(),
  );
});

test('the model refuses what the module must refuse', () => {
  // Guards the oracle itself: were it to accept everything, the property
  // above could not fail on a refusal.
  const { expected } = require('./model');
  assert.equal(expected('crc32', [new Int8Array(2)]).code, 'InvalidArg');
  assert.equal(expected('crc32', [new Uint8Array(2), '1']).code, 'NumberExpected');
  assert.equal(expected('crc32', [{}, {}]).code, 'InvalidArg');
  assert.equal(expected('crc32', ['123456789']).value, 0xcbf43926);
  assert.equal(expected('crc32c', ['123456789', 0xffffffff]).value, 0xa71c05df);
});
