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

const backend = require('hwcrc/backend');

test('HWCRC_BACKEND picks the backend the package entry gives', () => {
  const wanted = process.env.HWCRC_BACKEND;
  if (wanted) assert.equal(backend.name, wanted);
  assert.ok(['native', 'wasm'].includes(backend.name), backend.name);
  assert.equal(typeof backend.simd, 'boolean');
  assert.ok(Object.isFrozen(backend));
});

test(
  'the package entry returns the native exports object unchanged',
  {
    skip: process.env.HWCRC_ADDON
      ? 'HWCRC_ADDON picks the binary; the package entry is checked on the host'
      : backend.name !== 'native' && 'the WebAssembly backend has no native exports object',
  },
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

test(
  'the WebAssembly backend loads no native module',
  { skip: (process.env.HWCRC_ADDON || backend.name !== 'wasm') && 'only the WebAssembly backend is checked here' },
  () => {
    const entry = require(path.resolve(__dirname, '../..'));
    assert.equal(entry, addon);
    const natives = Object.values(require.cache).filter((m) => m.filename.endsWith('.node'));
    assert.deepEqual(natives.map((m) => m.filename), []);
    assert.equal(Object.getPrototypeOf(entry), Object.prototype);
    assert.equal(entry.crc32.length, 0);
    assert.equal(entry.crc32c.length, 0);
  },
);
