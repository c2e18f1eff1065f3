'use strict';
// Arbitrary arguments of every JavaScript kind: each call gives the right
// checksum or exactly the error its argument contract names, and runs none
// of the caller's JavaScript on the way.
const test = require('node:test');
const assert = require('node:assert/strict');
const { paths } = require('../paths');
const { fc, options, check, touches, callArgs } = require('./model');
const { skipUnless } = require('../lacks.js');

for (const [path, { crc32, crc32c }] of paths) {
  test(`any arguments give the checksum or the one error the contract names (${path})`, skipUnless('zlibCrc32', 'resizableBuffers'), () => {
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
}

test('the model refuses what the module must refuse', skipUnless('zlibCrc32'), () => {
  // Guards the oracle itself: were it to accept everything, the property
  // above could not fail on a refusal.
  const { expected } = require('./model');
  assert.equal(expected('crc32', [new Int8Array(2)]).code, 'InvalidArg');
  assert.equal(expected('crc32', [new Uint8Array(2), '1']).code, 'NumberExpected');
  assert.equal(expected('crc32', [{}, {}]).code, 'InvalidArg');
  assert.equal(expected('crc32', ['123456789']).value, 0xcbf43926);
  assert.equal(expected('crc32c', ['123456789', 0xffffffff]).value, 0xa71c05df);
});

test('a detached view reads as empty, also where optimised code sees its old length', skipUnless('resizableBuffers'), (t) => {
  // V8 in Node 20: once a function has seen views of resizable buffers, its
  // optimised code can give a detached fixed-length view its old length (the
  // element-by-element copy below shows it). The module, which asks
  // Node-API, and the model must both see no bytes.
  const { copyOfView } = require('./model');
  const elementwise = (view) => {
    const out = new Uint8Array(view.length);
    for (let i = 0; i < out.length; i++) out[i] = view[i];
    return out;
  };
  let stale = 0;
  for (let round = 0; round < 3000; round++) {
    let view;
    const kind = round % 5;
    if (kind < 2) {
      const buffer = new ArrayBuffer(400, { maxByteLength: 900 });
      view = kind === 0 ? new Uint8Array(buffer, 35) : new Uint8Array(buffer, 35, 315);
      buffer.resize(round % 800);
    } else if (kind === 2) {
      view = new Uint8Array(new SharedArrayBuffer(400), 35, 315);
    } else {
      const buffer = new ArrayBuffer(400);
      view = new Uint8Array(buffer, 35, 315).fill(round & 0xff);
      if (kind === 4) structuredClone(buffer, { transfer: [buffer] });
    }
    const seen = elementwise(view).length;
    if (kind !== 4) continue;
    if (seen !== 0) stale++;
    assert.equal(copyOfView(view).length, 0, `round ${round}: the model`);
    for (const [path, { crc32, crc32c }] of paths) {
      assert.equal(crc32(view, round), round, `round ${round}: crc32 (${path})`);
      assert.equal(crc32c(view, round), round, `round ${round}: crc32c (${path})`);
    }
  }
  t.diagnostic(`V8 gave ${stale} of 600 detached views their old length`);
});
