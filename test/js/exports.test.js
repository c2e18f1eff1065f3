'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const addon = require('./addon');

test('exports are exactly crc32 then crc32c, each a function named after its key', () => {
  assert.deepEqual(Reflect.ownKeys(addon), ['crc32', 'crc32c']);
  assert.deepEqual(Object.keys(addon), ['crc32', 'crc32c']);
  for (const key of ['crc32', 'crc32c']) {
    const fn = addon[key];
    assert.equal(typeof fn, 'function', key);
    assert.equal(fn.name, key);
    // Set as an assignment sets it: users may wrap or replace them.
    assert.deepEqual(Object.getOwnPropertyDescriptor(addon, key), {
      value: fn,
      writable: true,
      enumerable: true,
      configurable: true,
    });
  }
  assert.notEqual(addon.crc32, addon.crc32c);
});

test(
  'the package entry returns the native exports object unchanged',
  { skip: process.env.HWCRC_ADDON ? 'HWCRC_ADDON picks the binary; the package entry is checked on the host' : false },
  () => {
    const entry = require(path.resolve(__dirname, '../..'));
    // Whatever loader the entry uses, the binary it loaded sits in the
    // require cache; its exports must be the very object the entry returns.
    const natives = Object.values(require.cache).filter((m) => m.filename.endsWith('.node'));
    assert.equal(natives.length, 1, `native modules loaded: ${natives.map((m) => m.filename).join(', ')}`);
    assert.equal(entry, natives[0].exports);
    assert.equal(entry, addon);
    assert.deepEqual(Object.keys(entry), ['crc32', 'crc32c']);
  },
);
