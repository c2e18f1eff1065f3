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
    // The loader opens the binary with process.dlopen and keeps what it
    // gave: the entry is that object, whose functions are native code.
    const chosen = require('../../lib/backend.js').selected();
    assert.match(chosen.file, /\.node$/);
    assert.equal(entry, chosen.exports);
    assert.equal(entry, addon);
    for (const fn of [entry.crc32, entry.crc32c]) assert.match(Function.prototype.toString.call(fn), /\[native code\]/);
    assert.deepEqual(Object.keys(entry), ['crc32', 'crc32c']);
  },
);

test(
  'the WebAssembly backend loads no native module',
  { skip: (process.env.HWCRC_ADDON || backend.name !== 'wasm') && 'only the WebAssembly backend is checked here' },
  () => {
    const entry = require(path.resolve(__dirname, '../..'));
    assert.equal(entry, addon);
    assert.equal(require('../../lib/backend.js').selected().file, undefined);
    assert.equal(Object.getPrototypeOf(entry), Object.prototype);
    assert.equal(entry.crc32.length, 0);
    assert.equal(entry.crc32c.length, 0);
  },
);
