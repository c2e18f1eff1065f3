'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { pipeline } = require('node:stream/promises');
const { Readable } = require('node:stream');
const { createHash, getHashes, Hash } = require('hwcrc/hash');
const { reference, Random, seed, skipUnless } = require('../reference');

// zlib is an oracle for CRC-32 that shares no code with the module.
const oracles = { crc32: (b) => zlib.crc32(b), crc32c: (b) => reference.crc32c(b) };

test('digest encodings are big-endian and padded', () => {
  // [algorithm, initial state, input, number, hex, base64]
  const cases = [
    ['crc32', undefined, '123456789', 0xcbf43926, 'cbf43926', 'y/Q5Jg=='],
    ['crc32c', undefined, '123456789', 0xe3069283, 'e3069283', '4waSgw=='],
    // RFC 3720 B.4: 32 zero bytes.
    ['crc32c', undefined, new Uint8Array(32), 0x8a9136aa, '8a9136aa', 'ipE2qg=='],
    // Empty input keeps the state, which shows the zero padding.
    ['crc32', 0xabc, '', 0xabc, '00000abc', 'AAAKvA=='],
    ['crc32c', 0, '', 0, '00000000', 'AAAAAA=='],
    ['crc32', 0xffffffff, new Uint8Array(0), 0xffffffff, 'ffffffff', '/////w=='],
  ];
  for (const [algorithm, state, input, number, hex, base64] of cases) {
    const hash = createHash(algorithm, state).update(input);
    const what = `${algorithm} ${JSON.stringify(input)} from ${state}`;
    assert.equal(hash.digest(), number, what);
    assert.equal(hash.digest('hex'), hex, what);
    assert.equal(hash.digest('base64'), base64, what);
    assert.deepEqual(hash.digest('buffer'), Buffer.from(hex, 'hex'), what);
  }
});

test('updates in random pieces, strings and bytes mixed, equal the whole', { diagnostic: seed, ...skipUnless('zlibCrc32') }, () => {
  const random = new Random('hash pieces');
  for (const algorithm of getHashes()) {
    for (let round = 0; round < 40; round++) {
      const data = random.bytes(random.below(5000));
      const hash = createHash(algorithm);
      for (let at = 0; at < data.length; ) {
        const end = Math.min(data.length, at + random.below(700) + 1);
        const piece = data.subarray(at, end);
        // Views into one buffer, and copies, so no piece leaks its neighbours' bytes.
        hash.update(random.below(3) === 0 ? Buffer.from(piece) : piece);
        at = end;
      }
      hash.update('tail \u20ac');
      const whole = Buffer.concat([data, Buffer.from('tail \u20ac', 'utf8')]);
      assert.equal(hash.digest(), oracles[algorithm](whole), `${algorithm}, ${data.length} bytes (seed ${seed})`);
    }
  }
});

test('initial state continues, digest does not finish, copy is independent', skipUnless('zlibCrc32'), () => {
  const first = Buffer.from('the first part, ');
  const second = Buffer.from('and the second');
  for (const algorithm of getHashes()) {
    const whole = oracles[algorithm](Buffer.concat([first, second]));
    const head = oracles[algorithm](first);
    assert.equal(createHash(algorithm, head).update(second).digest(), whole, `${algorithm} from a state`);

    const hash = createHash(algorithm).update(first);
    assert.equal(hash.digest(), head);
    const copy = hash.copy();
    assert.ok(copy instanceof Hash);
    assert.equal(copy.algorithm, algorithm);
    hash.update(second);
    assert.equal(hash.digest(), whole, `${algorithm} after a digest`);
    assert.equal(copy.digest(), head, `${algorithm} copy unchanged by the original`);
    copy.update('x');
    assert.equal(hash.digest(), whole, `${algorithm} original unchanged by the copy`);
    assert.equal(copy.digest(), oracles[algorithm](Buffer.concat([first, Buffer.from('x')])));
  }
});

test('ends a stream pipeline', skipUnless('zlibCrc32'), async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-hash-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'data.bin');
  const data = new Random('hash stream').bytes(300_000);
  fs.writeFileSync(file, data);
  for (const algorithm of getHashes()) {
    const hash = createHash(algorithm);
    // Small chunks, so that many writes reach the hash.
    await pipeline(fs.createReadStream(file, { highWaterMark: 4099 }), hash);
    assert.equal(hash.digest(), oracles[algorithm](data), algorithm);
  }

  // Strings written to the stream are encoded by their encoding first.
  const hash = createHash('crc32');
  await pipeline(Readable.from(['caf\u00e9'], { objectMode: false }), hash);
  assert.equal(hash.digest(), zlib.crc32(Buffer.from('caf\u00e9', 'utf8')));
  const latin = createHash('crc32');
  latin.end('\u00e9', 'latin1');
  await new Promise((resolve) => latin.on('finish', resolve));
  assert.equal(latin.digest(), zlib.crc32(Buffer.of(0xe9)));

});

test('bad arguments throw errors with codes', () => {
  const hash = createHash('crc32');
  // [what, call, error class, code]
  const cases = [
    ['unknown algorithm', () => createHash('md5'), TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['algorithm in capitals', () => createHash('CRC32'), TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['inherited name', () => createHash('toString'), TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['no algorithm', () => createHash(), TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['algorithm not a string', () => createHash(32), TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['negative state', () => createHash('crc32', -1), RangeError, 'ERR_OUT_OF_RANGE'],
    ['state above 32 bits', () => createHash('crc32', 2 ** 32), RangeError, 'ERR_OUT_OF_RANGE'],
    ['fractional state', () => createHash('crc32c', 1.5), RangeError, 'ERR_OUT_OF_RANGE'],
    ['NaN state', () => createHash('crc32c', NaN), RangeError, 'ERR_OUT_OF_RANGE'],
    ['string state', () => createHash('crc32', '1'), TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['unknown encoding', () => hash.digest('latin1'), TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['encoding in capitals', () => hash.digest('HEX'), TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['encoding not a string', () => hash.digest(16), TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['number data', () => hash.update(5), TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['no data', () => hash.update(), TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['Uint16Array data', () => hash.update(new Uint16Array(2)), TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['ArrayBuffer data', () => hash.update(new ArrayBuffer(2)), TypeError, 'ERR_INVALID_ARG_TYPE'],
  ];
  for (const [what, call, ErrorClass, code] of cases) {
    assert.throws(call, (err) => err instanceof ErrorClass && err.code === code && err.message.length > 0, what);
  }
  // A refused update leaves the state as it was.
  assert.equal(hash.digest(), 0);
});
