'use strict';
// The largest inputs Node 20 allows. A Uint8Array of 2^32 bytes: its length
// does not fit 32 bits, so any narrowing of the length on the way to the
// kernels shows. Checksummed whole it must equal its halves chained, and the
// chain of zlib.crc32 over the halves (zlib.crc32 takes at most 2^32 - 1
// bytes in one call: given the whole array it returns the start value
// unchanged). And the longest string, whose UTF-8 copy is over 1.5 GiB.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const zlib = require('node:zlib');
const { constants } = require('node:buffer');
const { crc32, crc32c } = require('../js/addon');
const { crc32cBitwise } = require('../js/property/model');

const SIZE = 2 ** 32;

test('a 4 GiB Uint8Array whole equals its two halves chained', { timeout: 240000 }, (t) => {
  const big = new Uint8Array(SIZE); // about 4 GiB of address space, touched sparsely
  assert.equal(big.length, SIZE);
  // Random windows across the array, and the bytes around 2^31 and the end,
  // where a length or offset cut to 32 bits would go wrong.
  const random = crypto.randomBytes(64 * 1024);
  for (let at = 12345; at < SIZE; at += 97 * 1024 * 1024) big.set(random.subarray(0, 4096 + (at % 60000)), at);
  for (const at of [0, 2 ** 31 - 1, 2 ** 31, 2 ** 32 - 2, 2 ** 32 - 1]) big[at] = 0xa5 ^ (at & 0xff);

  const half = SIZE / 2;
  const low = big.subarray(0, half);
  const high = big.subarray(half);
  const zlibChain = zlib.crc32(high, zlib.crc32(low));

  const whole32 = crc32(big);
  assert.equal(whole32, crc32(high, crc32(low)), 'crc32 whole vs halves');
  assert.equal(whole32, zlibChain, 'crc32 whole vs zlib.crc32 over the halves');
  // An uneven split, with a last piece of one byte.
  assert.equal(whole32, crc32(big.subarray(SIZE - 1), crc32(big.subarray(0, SIZE - 1))), 'crc32 split before the end');

  const whole32c = crc32c(big, 0x12345678);
  assert.equal(whole32c, crc32c(high, crc32c(low, 0x12345678)), 'crc32c whole vs halves');
  assert.equal(whole32c, crc32c(big.subarray(3), crc32c(big.subarray(0, 3), 0x12345678)), 'crc32c split after 3 bytes');
  t.diagnostic(`crc32 0x${whole32.toString(16)}, crc32c 0x${whole32c.toString(16)}`);
});

test('the longest string V8 allows, about 1.5 GiB as UTF-8', { timeout: 240000 }, () => {
  // Three UTF-8 bytes a character, so the copy the module makes is larger
  // than 2^30 bytes; a NUL and a lone surrogate near the end must survive it.
  const tail = 'a\u0000\ud800z';
  const text = '\u20ac'.repeat(constants.MAX_STRING_LENGTH - tail.length) + tail;
  assert.equal(text.length, constants.MAX_STRING_LENGTH);
  const whole = crc32(text);
  assert.equal(whole, zlib.crc32(text), 'crc32 vs zlib.crc32');
  const cut = 2 ** 28 + 1;
  const [head, rest] = [text.slice(0, cut), text.slice(cut)];
  assert.equal(crc32(rest, crc32(head)), whole, 'crc32 in two pieces');
  // CRC-32C of the known pattern: the bitwise reference over one repeat
  // unit, continued by the module over the rest, equals the whole.
  const unit = '\u20ac'.repeat(4096);
  const first = crc32cBitwise(Buffer.from(unit), 9);
  assert.equal(crc32c(unit, 9), first, 'crc32c of one unit vs the reference');
  assert.equal(crc32c(text.slice(unit.length), first), crc32c(text, 9), 'crc32c in two pieces');
});
