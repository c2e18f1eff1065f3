'use strict';
// Any input cut into any pieces, strings and Uint8Arrays of every backing
// mixed, chained from any state, equals one call over the joined bytes and
// the independent references.
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { paths } = require('../paths');
const { fc, options, crc32cBitwise, uint8View, trickyString, copyOfView } = require('./model');
const { skipUnless } = require('../lacks.js');

const bytesOf = (piece) => (typeof piece === 'string' ? Buffer.from(piece, 'utf8') : copyOfView(piece));

for (const [path, { crc32, crc32c }] of paths) {
  test(`chaining pieces equals one call over the joined bytes (${path})`, skipUnless('zlibCrc32', 'resizableBuffers'), () => {
    fc.assert(
      fc.property(
        fc.array(fc.oneof(uint8View, trickyString), { maxLength: 12 }),
        fc.integer({ min: 0, max: 0xffffffff }),
        (pieces, start) => {
          const whole = Buffer.concat(pieces.map(bytesOf));
          const want = { crc32: zlib.crc32(whole, start), crc32c: crc32cBitwise(whole, start) };
          for (const [kind, fn] of [['crc32', crc32], ['crc32c', crc32c]]) {
            let chained = start;
            for (const piece of pieces) chained = fn(piece, chained);
            assert.equal(chained, want[kind], `${kind} chained`);
            assert.equal(fn(whole, start), want[kind], `${kind} one call`);
          }
        },
      ),
      options(),
    );
  });
}
