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
    // The loader opens the binary with process.dlopen and keeps what it
    // gave; the entry wraps it with the JavaScript short-input path.
    const chosen = require('../../lib/backend/select.js').selected();
    assert.match(chosen.file, /\.node$/);
    const native = chosen.exports;
    for (const fn of [native.crc32, native.crc32c]) assert.match(Function.prototype.toString.call(fn), /\[native code\]/);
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
    assert.equal(require('../../lib/backend/select.js').selected().file, undefined);
    assert.equal(Object.getPrototypeOf(entry), Object.prototype);
    assert.equal(entry.crc32.length, 0);
    assert.equal(entry.crc32c.length, 0);
  },
);
