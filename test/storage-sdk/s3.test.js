'use strict';
// hwcrc/storage inside the AWS SDK for JavaScript v3, from the npm registry
// (test/fixtures/storage-sdk), against the object store of server.js: the S3
// client takes AwsCrc32/AwsCrc32c through `checksumAlgorithms`, and every
// checksum header the SDK sends is checked by the server against the bytes
// it received, with CRCs of its own. Run by test/suites/79-storage-sdk.js,
// which puts the fixture's node_modules on NODE_PATH.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Readable, Writable } = require('node:stream');
const { pipeline } = require('node:stream/promises');
const {
  S3Client, PutObjectCommand, GetObjectCommand, CreateMultipartUploadCommand, UploadPartCommand, CompleteMultipartUploadCommand,
} = require('@aws-sdk/client-s3');
const { Upload } = require('@aws-sdk/lib-storage');
const storage = require('hwcrc/storage');
const { reference } = require('../shared/reference.js');
const pseudo = require('../shared/pseudo-random.js');
const { createServer } = require('./server.js');
const { countUpdates, clientOptions } = require('./s3-client.js');

const pseudoRandomBytes = (length, seed) => Buffer.from(pseudo.pseudoRandomBytes(length, seed));
const MiB = 1024 * 1024;
let store;
let endpoint;

// Every update() the SDK makes on hwcrc's checksums, by algorithm.
const calls = countUpdates(storage.AwsCrc32, storage.AwsCrc32c);

function newClient(options = {}) {
  return new S3Client(clientOptions(storage.checksumAlgorithms, endpoint, options));
}

// The log entries of the checks the server made during fn.
async function checked(fn) {
  const before = store.log.length;
  const result = await fn();
  return { result, checks: store.log.slice(before) };
}

test.before(async () => {
  store = createServer();
  endpoint = await store.listen();
});
test.after(() => store.close());

test('PutObject: the SDK sends hwcrc checksums in a header, or a trailer for a stream, and the server finds them right', async () => {
  const client = newClient();
  const data = pseudoRandomBytes(300_001, 1);
  for (const [algorithm, ChecksumAlgorithm] of [['crc32', undefined], ['crc32c', 'CRC32C']]) {
    // A Buffer body is checksummed into x-amz-checksum-*; a stream is sent
    // aws-chunked with the checksum in the trailer.
    for (const body of ['buffer', 'stream']) {
      const before = calls[algorithm];
      const Body = body === 'buffer' ? data : Readable.from([data.subarray(0, 70_000), data.subarray(70_000)]);
      const { result, checks } = await checked(() =>
        client.send(new PutObjectCommand({ Bucket: 'b', Key: `put-${algorithm}-${body}`, Body, ContentLength: data.length, ChecksumAlgorithm })),
      );
      assert.deepEqual(checks, [{ api: 's3', op: 'PutObject', algorithm, ok: true }], `${algorithm} ${body}`);
      assert.ok(calls[algorithm] > before, `the SDK used hwcrc's ${algorithm} (${body})`);
      const field = algorithm === 'crc32' ? 'ChecksumCRC32' : 'ChecksumCRC32C';
      assert.equal(result[field], storage.encodeChecksum(reference[algorithm](data)));
    }
  }
});

test('lib-storage multipart, full object: the parts joined give the CRC the server made of the whole object', async () => {
  const client = newClient();
  const data = pseudoRandomBytes(11 * MiB + 12345, 2);
  const partSize = 5 * MiB;
  const upload = new Upload({
    client,
    partSize,
    queueSize: 2,
    params: { Bucket: 'b', Key: 'full', Body: data, ChecksumAlgorithm: 'CRC32C', ChecksumType: 'FULL_OBJECT' },
  });
  const { result, checks } = await checked(() => upload.done());
  assert.deepEqual(checks.map((c) => `${c.op} ${c.algorithm} ${c.ok}`), Array(3).fill('UploadPart crc32c true'));
  assert.equal(result.ChecksumType, 'FULL_OBJECT');
  const parts = [0, 1, 2].map((i) => {
    const piece = data.subarray(i * partSize, (i + 1) * partSize);
    return { checksum: storage.encodeChecksum(reference.crc32c(piece)), length: piece.length };
  });
  assert.equal(result.ChecksumCRC32C, storage.fullObjectChecksum('crc32c', parts));
  assert.equal(storage.parseChecksumHeader(result.ChecksumCRC32C).checksum, reference.crc32c(data));
});

test('multipart, full object: the server takes the joined CRC as the object\'s and refuses a wrong one', async () => {
  const client = newClient();
  const pieces = [pseudoRandomBytes(5 * MiB, 3), pseudoRandomBytes(777, 4)];
  for (const right of [true, false]) {
    const { UploadId } = await client.send(
      new CreateMultipartUploadCommand({ Bucket: 'b', Key: `full-${right}`, ChecksumAlgorithm: 'CRC32', ChecksumType: 'FULL_OBJECT' }),
    );
    const parts = [];
    for (const [i, Body] of pieces.entries()) {
      const out = await client.send(new UploadPartCommand({ Bucket: 'b', Key: `full-${right}`, UploadId, PartNumber: i + 1, Body, ChecksumAlgorithm: 'CRC32' }));
      parts.push({ PartNumber: i + 1, ETag: out.ETag, ChecksumCRC32: out.ChecksumCRC32, length: Body.length });
    }
    // The parts in the wrong order give another CRC, which the server must refuse.
    const ordered = right ? parts : [...parts].reverse();
    const whole = storage.fullObjectChecksum('crc32', ordered.map((p) => ({ checksum: p.ChecksumCRC32, length: p.length })));
    const complete = () =>
      client.send(
        new CompleteMultipartUploadCommand({
          Bucket: 'b', Key: `full-${right}`, UploadId, ChecksumCRC32: whole, ChecksumType: 'FULL_OBJECT',
          MultipartUpload: { Parts: parts.map(({ PartNumber, ETag, ChecksumCRC32 }) => ({ PartNumber, ETag, ChecksumCRC32 })) },
        }),
      );
    if (right) {
      const { result, checks } = await checked(complete);
      assert.equal(checks.at(-1).ok, true);
      assert.equal(result.ChecksumCRC32, whole);
      assert.equal(storage.decodeChecksum(whole), reference.crc32(Buffer.concat(pieces)));
    } else {
      await assert.rejects(complete(), { name: 'BadDigest' });
    }
  }
});

test('lib-storage multipart, composite: S3\'s <base64>-<parts> from the parts\' checksums', async () => {
  const client = newClient();
  const data = pseudoRandomBytes(10 * MiB + 1, 5);
  const partSize = 5 * MiB;
  const upload = new Upload({ client, partSize, params: { Bucket: 'b', Key: 'composite', Body: data } });
  const { result, checks } = await checked(() => upload.done());
  // The SDK's default algorithm is CRC-32; the server's default type for it composite.
  assert.deepEqual(checks.map((c) => `${c.op} ${c.algorithm} ${c.ok}`), Array(3).fill('UploadPart crc32 true'));
  const sums = [0, 1, 2].map((i) => reference.crc32(data.subarray(i * partSize, (i + 1) * partSize)));
  assert.equal(result.ChecksumCRC32, storage.compositeChecksum('crc32', sums));
  assert.deepEqual(storage.parseChecksumHeader(result.ChecksumCRC32).parts, 3);
});

test('a body corrupted after checksumming is refused by the server, and a corrupted download is caught by the SDK and by the verifying stream', async () => {
  const client = newClient();
  // Flips a bit of the body once the checksum header is made, as a faulty
  // network or proxy would.
  client.middlewareStack.add(
    (next) => async (args) => {
      if (args.request.headers['x-corrupt'] !== undefined) {
        delete args.request.headers['x-corrupt'];
        const body = Buffer.from(args.request.body);
        body[body.length >> 1] ^= 4;
        args.request.body = body;
      }
      return next(args);
    },
    { step: 'finalizeRequest', name: 'corruptBody' },
  );
  const data = pseudoRandomBytes(100_000, 6);
  const put = new PutObjectCommand({ Bucket: 'b', Key: 'corrupt', Body: data, ChecksumAlgorithm: 'CRC32C' });
  put.middlewareStack.add((next) => (args) => {
    args.request.headers['x-corrupt'] = '1';
    return next(args);
  }, { step: 'build', priority: 'high', name: 'markCorrupt' });
  await assert.rejects(client.send(put), { name: 'BadDigest' });
  assert.equal(store.s3.has('b/corrupt'), false, 'nothing stored');

  await client.send(new PutObjectCommand({ Bucket: 'b', Key: 'download', Body: data, ChecksumAlgorithm: 'CRC32C' }));
  const sink = () => new Writable({ write: (_chunk, _encoding, done) => done() });
  // The SDK's own validation, with hwcrc's CRC-32 (the first of the
  // response's two checksum headers in the SDK's order).
  store.faults.serveCorrupted = true;
  const before = calls.crc32;
  const validated = await client.send(new GetObjectCommand({ Bucket: 'b', Key: 'download', ChecksumMode: 'ENABLED' }));
  await assert.rejects(validated.Body.transformToByteArray(), /Checksum mismatch/);
  assert.ok(calls.crc32 > before, "the SDK validated with hwcrc's CRC-32");
  // hwcrc's verifying stream, against the header the response carries, with
  // the SDK's own validation (on by default) left to when it is asked for.
  const plain = newClient({ responseChecksumValidation: 'WHEN_REQUIRED' });
  for (const corrupted of [false, true]) {
    store.faults.serveCorrupted = corrupted;
    const got = await plain.send(new GetObjectCommand({ Bucket: 'b', Key: 'download' }));
    const verify = storage.createVerifyStream('crc32c', got.ChecksumCRC32C);
    const piped = pipeline(got.Body, verify, sink());
    if (corrupted) await assert.rejects(piped, { code: 'HWCRC_CHECKSUM_MISMATCH', expected: reference.crc32c(data) });
    else await piped;
  }
});
