import test from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import hwcrc, { crc32, crc32c } from 'hwcrc';
import * as namespace from 'hwcrc';
import { createHash, getHashes } from 'hwcrc/hash';
import { crc32Combine, crc32cCombine } from 'hwcrc/combine';

const require = createRequire(import.meta.url);

test('ESM imports give the CommonJS objects', () => {
  const native = require('hwcrc');
  assert.equal(hwcrc, native, 'default export is the module exports object');
  assert.equal(crc32, native.crc32);
  assert.equal(crc32c, native.crc32c);
  assert.deepEqual(Object.keys(namespace).sort(), ['crc32', 'crc32c', 'default']);
  assert.equal(createHash, require('hwcrc/hash').createHash);
  assert.deepEqual(getHashes(), ['crc32', 'crc32c']);
  assert.equal(crc32Combine, require('hwcrc/combine').crc32Combine);
  assert.equal(crc32cCombine, require('hwcrc/combine').crc32cCombine);
  assert.equal(crc32('123456789'), 0xcbf43926);
});
