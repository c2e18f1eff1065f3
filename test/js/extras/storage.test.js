'use strict';
// hwcrc/storage against the bitwise reference: the header forms written and
// read back, the parts of a multipart object joined (full-object and
// composite) against the checksum of the whole, the AWS and GCS shapes, and
// the verifying streams. The SDKs themselves run in test/suites/79-storage-sdk.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Readable, Writable } = require('node:stream');
const { pipeline } = require('node:stream/promises');
const storage = require('hwcrc/storage');
const { reference } = require('../../shared/reference.js');
const { Random, seed } = require('../../shared/random.js');

const ALGORITHMS = ['crc32', 'crc32c'];
const { AwsCrc32, AwsCrc32c } = storage;
const AWS = { crc32: AwsCrc32, crc32c: AwsCrc32c };

// Base64 of the four big-endian bytes, by Buffer rather than by the module.
function base64Of(value) {
  const bytes = Buffer.alloc(4);
  bytes.writeUInt32BE(value);
  return bytes.toString('base64');
}

function beBytes(value) {
  const bytes = Buffer.alloc(4);
  bytes.writeUInt32BE(value);
  return new Uint8Array(bytes);
}

// One checksum in each form a caller may hold it.
function forms(value) {
  return [value, base64Of(value), beBytes(value), new DataView(beBytes(value).buffer)];
}

test('checksums and their header forms read back as written', { diagnostic: seed }, () => {
  const random = new Random('storage headers');
  const values = [0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0xe3069283, ...Array.from({ length: 200 }, () => random.below(2 ** 32))];
  for (const value of values) {
    const text = storage.encodeChecksum(value);
    assert.equal(text, base64Of(value), `${value}`);
    for (const form of forms(value)) assert.equal(storage.decodeChecksum(form), value, `${value} as ${typeof form}`);
    assert.deepEqual(storage.parseChecksumHeader(` ${text} `), { checksum: value, parts: null });
    const parts = 1 + random.below(10000);
    assert.deepEqual(storage.parseChecksumHeader(`${text}-${parts}`), { checksum: value, parts });

    for (const algorithm of ALGORITHMS) {
      const headers = storage.amzChecksumHeaders(algorithm, random.pick(forms(value)));
      assert.deepEqual(headers, { [`x-amz-checksum-${algorithm}`]: text });
      // As a plain object in another case, and as a Headers object.
      const upper = { [`X-Amz-Checksum-${algorithm.toUpperCase()}`]: text, 'content-length': '9' };
      assert.deepEqual(storage.parseAmzChecksum(upper, algorithm), { checksum: value, parts: null });
      assert.deepEqual(storage.parseAmzChecksum(new Headers(headers), algorithm), { checksum: value, parts: null });
      const composite = storage.amzChecksumHeaders(algorithm, `${text}-${parts}`);
      assert.deepEqual(storage.parseAmzChecksum(composite, algorithm), { checksum: value, parts });
    }
    const md5 = Buffer.from(random.bytes(16)).toString('base64');
    assert.equal(storage.googHashHeader(value), `crc32c=${text}`);
    assert.equal(storage.googHashHeader(random.pick(forms(value)), md5), `crc32c=${text},md5=${md5}`);
    // As GCS sends it: two headers, or one, in either order, which Node.js
    // joins with ", "; md5 alone has no crc32c.
    const want = { crc32c: value, md5 };
    assert.deepEqual(storage.parseGoogHash(storage.googHashHeader(value, md5)), want);
    assert.deepEqual(storage.parseGoogHash([`md5=${md5}`, `crc32c=${text}`]), want);
    assert.deepEqual(storage.parseGoogHash({ 'X-Goog-Hash': `md5=${md5}, crc32c=${text}` }), want);
    assert.deepEqual(storage.parseGoogHash(new Headers([['x-goog-hash', `crc32c=${text}`], ['x-goog-hash', `md5=${md5}`]])), want);
    assert.deepEqual(storage.parseGoogHash(`md5=${md5}`), { crc32c: null, md5 });
  }
  assert.equal(storage.parseAmzChecksum({ etag: '"x"' }, 'crc32c'), null);
  assert.deepEqual(storage.parseGoogHash({}), { crc32c: null, md5: null });
  // The published check values: "123456789", and GCS's own example.
  assert.equal(storage.encodeChecksum(0xcbf43926), 'y/Q5Jg==');
  assert.equal(storage.encodeChecksum(0xe3069283), '4waSgw==');
});

test('malformed checksums and arguments are refused with codes', () => {
  const badText = ['', '4waSgw=', '4waSgw===', '4waSgx==', '4waSgw', '4waS gw==', '4waSgw==-0', '4waSgw==-01', '4waSgw==-10001', '-3', 'AAAAAAA='];
  for (const text of badText) {
    assert.throws(() => storage.parseChecksumHeader(text), { name: 'TypeError', code: 'ERR_INVALID_ARG_VALUE' }, text);
    assert.throws(() => storage.decodeChecksum(text), { name: 'TypeError', code: 'ERR_INVALID_ARG_VALUE' }, text);
  }
  const cases = [
    [() => storage.decodeChecksum(new Uint8Array(5)), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.decodeChecksum(2 ** 32), 'ERR_OUT_OF_RANGE'],
    [() => storage.decodeChecksum(1.5), 'ERR_OUT_OF_RANGE'],
    [() => storage.decodeChecksum(null), 'ERR_INVALID_ARG_TYPE'],
    [() => storage.encodeChecksum(-1), 'ERR_OUT_OF_RANGE'],
    [() => storage.parseChecksumHeader(5), 'ERR_INVALID_ARG_TYPE'],
    [() => storage.amzChecksumHeaders('sha256', 0), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.amzChecksumHeaders('crc32', 'AAAA'), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.parseAmzChecksum({ 'x-amz-checksum-crc32': 'nope' }, 'crc32'), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.parseAmzChecksum(null, 'crc32'), 'ERR_INVALID_ARG_TYPE'],
    [() => storage.googHashHeader(0, 'short'), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.parseGoogHash('crc32c=bad'), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.parseGoogHash('crc32c'), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.parseGoogHash('md5=AAAA'), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.combineParts('crc32', []), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.compositeChecksum('crc32', new Array(10001).fill(0)), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.compositeChecksum('crc32', []), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.combineParts('crc32', [{ checksum: 0, length: 1 }, { checksum: 0, length: -1 }]), 'ERR_OUT_OF_RANGE'],
    [() => storage.combineParts('crc32', [{ checksum: 0, length: 1 }, { checksum: 0 }]), 'ERR_INVALID_ARG_TYPE'],
    [() => storage.combineParts('crc32c', [{ checksum: 0, length: 1.5 }]), 'ERR_OUT_OF_RANGE'],
    [() => storage.combineParts('crc32', [5]), 'ERR_INVALID_ARG_TYPE'],
    [() => storage.compositeChecksum('crc32c', 'AAAAAA=='), 'ERR_INVALID_ARG_TYPE'],
    [() => new AwsCrc32c().update('text'), 'ERR_INVALID_ARG_TYPE'],
    [() => storage.crc32cGenerator().update([1, 2]), 'ERR_INVALID_ARG_TYPE'],
    [() => storage.Crc32cValidator.from('x'), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.createVerifyStream('crc32c', '4waSgw==-2'), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.createVerifyTransform('crc32c', '4waSgw==-2'), 'ERR_INVALID_ARG_VALUE'],
    [() => storage.createVerifyStream('md5', 0), 'ERR_INVALID_ARG_VALUE'],
  ];
  for (const [fn, code] of cases) assert.throws(fn, { code }, fn.toString());
});

test('the parts of a multipart object join to the checksum of the whole, in both of S3 forms', { diagnostic: seed }, () => {
  const random = new Random('storage parts');
  for (const algorithm of ALGORITHMS) {
    for (let round = 0; round < 60; round++) {
      const count = 1 + random.below(round < 50 ? 8 : 40);
      const pieces = Array.from({ length: count }, () => random.bytes(random.pick([0, 1, random.below(300), random.below(round % 10 === 0 ? 70000 : 8000)])));
      const sums = pieces.map((piece) => reference[algorithm](piece));
      const parts = pieces.map((piece, i) => ({ checksum: random.pick(forms(sums[i])), length: random.pick([piece.length, BigInt(piece.length)]) }));
      const whole = reference[algorithm](Buffer.concat(pieces));
      const label = `${algorithm}: ${pieces.map((p) => p.length).join('+')} (seed ${seed})`;
      assert.equal(storage.combineParts(algorithm, parts), whole, label);
      assert.equal(storage.fullObjectChecksum(algorithm, parts), base64Of(whole), label);
      // Composite: the CRC of the parts' four big-endian bytes each, then the count.
      const composite = `${base64Of(reference[algorithm](Buffer.concat(sums.map(beBytes))))}-${count}`;
      assert.equal(storage.compositeChecksum(algorithm, parts), composite, label);
      assert.equal(storage.compositeChecksum(algorithm, sums.map((sum) => random.pick(forms(sum)))), composite, label);
      assert.deepEqual(storage.parseChecksumHeader(composite).parts, count);
    }
  }
});

test('AwsCrc32 and AwsCrc32c follow the SDK Checksum interface', { diagnostic: seed }, async () => {
  const random = new Random('storage aws');
  for (const algorithm of ALGORITHMS) {
    const sum = new AWS[algorithm]('a secret the SDK may pass');
    assert.deepEqual(await sum.digest(), beBytes(0), 'empty');
    const data = random.bytes(5000);
    let at = 0;
    while (at < data.length) {
      const next = Math.min(data.length, at + random.below(700));
      // Unaligned views of every kind of byte container.
      const piece = data.subarray(at, next);
      sum.update(random.pick([piece, new Uint8Array(piece), new DataView(piece.buffer, piece.byteOffset, piece.length)]));
      at = next;
    }
    const want = reference[algorithm](data);
    const digest = await sum.digest();
    assert.ok(digest instanceof Uint8Array && digest.length === 4);
    assert.deepEqual(Buffer.from(digest), Buffer.from(beBytes(want)), algorithm);
    assert.deepEqual(await sum.digest(), digest, 'digest() does not finish it');
    const twin = sum.copy();
    twin.update(data);
    assert.equal(Number(sum), want, 'the copy is independent');
    assert.equal(Number(twin), reference[algorithm](Buffer.concat([data, data])));
    sum.reset();
    sum.update(data.subarray(0, 9));
    assert.deepEqual(await sum.digest(), beBytes(reference[algorithm](data.subarray(0, 9))), 'reset() starts again');
  }
});

test('crc32cGenerator gives GCS validators', () => {
  const validator = storage.crc32cGenerator();
  assert.ok(validator instanceof storage.Crc32cValidator);
  assert.notEqual(storage.crc32cGenerator(), validator, 'a new one each call');
  validator.update(Buffer.from('da'));
  validator.update(new Uint8Array(Buffer.from('ta')));
  // GCS's own example: 'data' is rth90Q==.
  assert.equal(validator.toString(), 'rth90Q==');
  assert.equal(JSON.stringify({ validator }), '{"validator":"rth90Q=="}');
  const value = reference.crc32c(Buffer.from('data'));
  for (const form of [...forms(value), ' rth90Q== ', storage.Crc32cValidator.from(value)]) assert.equal(validator.validate(form), true, String(form));
  for (const other of ['DkjKuA==', value ^ 1, 'not base64', '', null, undefined, new Uint8Array(3)]) {
    assert.equal(validator.validate(other), false, String(other));
  }
  const continued = storage.Crc32cValidator.from('rth90Q==');
  continued.update(Buffer.from('base'));
  assert.equal(Number(continued), reference.crc32c(Buffer.from('database')));
});

async function runNode(algorithm, chunks, expected) {
  const out = [];
  const sink = new Writable({ write: (chunk, _encoding, done) => done(null, out.push(chunk)) });
  const verify = storage.createVerifyStream(algorithm, expected);
  await pipeline(Readable.from(chunks), verify, sink);
  return { verify, out };
}

async function runWeb(algorithm, chunks, expected) {
  const out = [];
  const source = new ReadableStream({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(chunk);
      controller.close();
    },
  });
  const verify = storage.createVerifyTransform(algorithm, expected);
  await source.pipeThrough(verify).pipeTo(new WritableStream({ write: (chunk) => void out.push(chunk) }));
  return { verify, out };
}

test('the verifying streams pass the data on and end with HWCRC_CHECKSUM_MISMATCH when it differs', { diagnostic: seed }, async () => {
  const random = new Random('storage verify');
  for (const [kind, runStream] of [['Node.js', runNode], ['web', runWeb]]) {
    for (const algorithm of ALGORITHMS) {
      const chunks = Array.from({ length: 1 + random.below(6) }, () => new Uint8Array(random.bytes(random.below(3000))));
      const data = Buffer.concat(chunks);
      const value = reference[algorithm](data);
      for (const expected of [...forms(value), ` ${base64Of(value)}`]) {
        const { verify, out } = await runStream(algorithm, chunks, expected);
        assert.deepEqual(Buffer.concat(out), data, `${kind} ${algorithm}: the data passes unchanged`);
        assert.equal(verify.expected, value);
        assert.equal(verify.digest(), value);
      }
      // A flipped bit anywhere, or a byte missing, is found at the end.
      const corrupted = chunks.map((chunk) => new Uint8Array(chunk));
      const victim = corrupted.find((chunk) => chunk.length > 0);
      if (victim) victim[random.below(victim.length)] ^= 1 << random.below(8);
      else corrupted.push(new Uint8Array(1));
      const actual = reference[algorithm](Buffer.concat(corrupted));
      await assert.rejects(runStream(algorithm, corrupted, base64Of(value)), (error) => {
        assert.equal(error.code, 'HWCRC_CHECKSUM_MISMATCH');
        assert.deepEqual([error.algorithm, error.expected, error.actual], [algorithm, value, actual]);
        assert.ok(error.message.includes(base64Of(value)) && error.message.includes(base64Of(actual)), error.message);
        return true;
      }, `${kind} ${algorithm}`);
    }
  }
  // A view of a detached buffer has no bytes, in the SDK shapes as in hwcrc/hash.
  const detached = new ArrayBuffer(8);
  const views = [new Uint8Array(detached, 1), new DataView(detached, 2)];
  structuredClone(detached, { transfer: [detached] });
  const aws = new AwsCrc32c();
  const gcs = storage.crc32cGenerator();
  for (const view of views) {
    aws.update(view);
    gcs.update(view);
  }
  assert.deepEqual([Number(aws), Number(gcs)], [0, 0]);
  // The web one is a TransformStream that takes what hwcrc/hash's takes
  // (an ArrayBuffer too), with no digest before its end.
  const web = storage.createVerifyTransform('crc32c', 0xe3069283);
  assert.ok(web instanceof TransformStream);
  assert.throws(() => web.digest(), { code: 'HWCRC_STREAM_NOT_ENDED' });
  const writer = web.writable.getWriter();
  const passed = [];
  const read = web.readable.pipeTo(new WritableStream({ write: (chunk) => void passed.push(chunk) }));
  const chunks = [new TextEncoder().encode('12345').buffer, new DataView(new TextEncoder().encode('6789').buffer)];
  for (const chunk of chunks) await writer.write(chunk);
  await writer.close();
  await read;
  assert.deepEqual(passed, chunks, 'the same chunks, unchanged');
  assert.equal(passed[0], chunks[0]);
  assert.equal(web.digest(), 0xe3069283);
  // An empty stream has the checksum 0.
  await runNode('crc32c', [], 0);
  await runWeb('crc32', [], 'AAAAAA==');
  await assert.rejects(runWeb('crc32', [], 1), { code: 'HWCRC_CHECKSUM_MISMATCH' });
  // A chunk that is not bytes errors the web stream as hwcrc/hash's does.
  await assert.rejects(runWeb('crc32', ['text'], 0), { code: 'ERR_INVALID_ARG_TYPE' });
});
