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
  'the package entry wraps the one native module it loaded, in an object of the same shape',
  {
    skip: process.env.HWCRC_ADDON
      ? 'HWCRC_ADDON picks the binary; the package entry is checked on the host'
      : backend.name !== 'native' && 'the WebAssembly backend has no native exports object',
  },
  () => {
    const entry = require(path.resolve(__dirname, '../..'));
    // Whatever loader the entry uses, the binary it loaded sits in the
    // require cache.
    const natives = Object.values(require.cache).filter((m) => m.filename.endsWith('.node'));
    assert.equal(natives.length, 1, `native modules loaded: ${natives.map((m) => m.filename).join(', ')}`);
    const native = natives[0].exports;
    assert.equal(entry, addon);
    assert.notEqual(entry, native);
    assert.deepEqual(Object.keys(entry), Object.keys(native));
    assert.equal(Object.getPrototypeOf(entry), Object.getPrototypeOf(native));
    for (const key of ['crc32', 'crc32c']) {
      assert.deepEqual(
        ['name', 'length'].map((p) => Object.getOwnPropertyDescriptor(entry[key], p)),
        ['name', 'length'].map((p) => Object.getOwnPropertyDescriptor(native[key], p)),
        key,
      );
      // Short, long, bytes and strings: the entry gives what the binary gives.
      for (const input of [Buffer.from('123456789'), Buffer.alloc(5000, 7), '\u00e9\ud800', 'x\u20ac'.repeat(3000)]) {
        assert.equal(entry[key](input, 12345), native[key](input, 12345), key);
      }
    }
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
