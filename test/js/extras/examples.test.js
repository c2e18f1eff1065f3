'use strict';
// The README's examples, run on real files of each kind.
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { Readable } = require('node:stream');
const { pipeline } = require('node:stream/promises');
const { crc32 } = require('hwcrc');
const { createHash } = require('hwcrc/hash');
const { crc32cCombine } = require('hwcrc/combine');
const { reference, Random } = require('../reference');

// A gzip member ends with the CRC-32 of the data and its length, little-endian:
// whether a .gz holds this data, without decompressing it.
function gzipHolds(gz, data) {
  return crc32(data) === gz.readUInt32LE(gz.length - 8) && data.length % 2 ** 32 === gz.readUInt32LE(gz.length - 4);
}

// A PNG chunk is length, type, data, then the CRC-32 of type and data, big-endian.
function pngChunks(png) {
  const chunks = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    const end = at + 8 + length;
    chunks.push([png.toString('latin1', at + 4, at + 8), crc32(png.subarray(at + 4, end)) === png.readUInt32BE(end)]);
    at = end + 4;
  }
  return chunks;
}

test('verifying a gzip trailer', () => {
  const data = Buffer.from(new Random('example gzip').bytes(100_000));
  const gz = zlib.gzipSync(data);
  assert.equal(gzipHolds(gz, data), true);
  data[50_000] ^= 1; // one bit changed
  assert.equal(gzipHolds(gz, data), false);
});

test('verifying the chunks of a PNG', () => {
  // A 1x1 image, as an image editor wrote it.
  const png = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
    'base64',
  );
  assert.deepEqual(pngChunks(png), [['IHDR', true], ['IDAT', true], ['IEND', true]]);
  png[20] ^= 0x80; // one bit of the image's height
  assert.deepEqual(pngChunks(png), [['IHDR', false], ['IDAT', true], ['IEND', true]]);
});

test("the base64 CRC-32C of an object store's checksum header", async () => {
  const body = new Random('example upload').bytes(1 << 20);
  const hash = createHash('crc32c');
  await pipeline(Readable.from([body.subarray(0, 1000), body.subarray(1000)]), hash);
  const header = hash.digest('base64');
  const expected = Buffer.alloc(4);
  expected.writeUInt32BE(reference.crc32c(body));
  assert.equal(header, expected.toString('base64'));

  // Parts checksummed apart (a multipart upload) join to the same value.
  const part1 = body.subarray(0, 300_000);
  const part2 = body.subarray(300_000);
  const a = createHash('crc32c').update(part1).digest();
  const b = createHash('crc32c').update(part2).digest();
  assert.equal(crc32cCombine(a, b, part2.length), hash.digest());
});
