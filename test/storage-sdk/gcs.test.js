'use strict';
// hwcrc/storage inside the Google Cloud Storage client, from the npm registry
// (test/fixtures/storage-sdk), against the object store of server.js: the
// client takes hwcrc's validators through `crc32cGenerator`, talks to the
// server through `apiEndpoint` (a custom endpoint is used without
// credentials), and the server checks every CRC32C it is sent against the
// bytes it received. Run by test/suites/79-storage-sdk.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Storage } = require('@google-cloud/storage');
const storage = require('hwcrc/storage');
const { reference } = require('../shared/reference.js');
const pseudo = require('../shared/pseudo-random.js');
const { createServer } = require('./server.js');

const pseudoRandomBytes = (length, seed) => Buffer.from(pseudo.pseudoRandomBytes(length, seed));
let store;
let bucket;
let endpoint;

// Every update() the client makes on hwcrc's validators.
let updates = 0;
const update = storage.Crc32cValidator.prototype.update;
storage.Crc32cValidator.prototype.update = function counted(data) {
  updates++;
  return update.call(this, data);
};

test.before(async () => {
  store = createServer();
  endpoint = await store.listen();
  // The one line of configuration is `crc32cGenerator`.
  const gcs = new Storage({ crc32cGenerator: storage.crc32cGenerator, apiEndpoint: endpoint, projectId: 'fake-project', retryOptions: { autoRetry: false } });
  bucket = gcs.bucket('b');
});
test.after(() => store.close());

async function counted(fn) {
  const before = { updates, log: store.log.length };
  const result = await fn();
  return { result, updates: updates - before.updates, checks: store.log.slice(before.log) };
}

test('uploads: the client checks the object with hwcrc and the server checks the CRC32C it is sent', async () => {
  const data = pseudoRandomBytes(400_003, 7);
  const crc = storage.encodeChecksum(reference.crc32c(data));
  // A simple upload, with the CRC32C in the object's metadata for the server.
  const simple = await counted(() => bucket.file('simple').save(data, { resumable: false, validation: 'crc32c', metadata: { crc32c: crc } }));
  assert.ok(simple.updates > 0, 'hwcrc checksummed the upload');
  assert.deepEqual(simple.checks, [{ api: 'gcs', op: 'multipart upload', algorithm: 'crc32c', ok: true }]);
  // A resumable upload, with the CRC32C in the metadata that starts it.
  const resumable = await counted(() => bucket.file('resumable').save(data, { resumable: true, validation: 'crc32c', metadata: { crc32c: crc } }));
  assert.ok(resumable.updates > 0, 'hwcrc checksummed the upload');
  assert.deepEqual(resumable.checks, [{ api: 'gcs', op: 'resumable upload', algorithm: 'crc32c', ok: true }]);
  assert.deepEqual([...store.gcs.keys()].sort(), ['b/resumable', 'b/simple']);
  assert.equal(Buffer.compare(store.gcs.get('b/simple'), data), 0);
});

test('a wrong CRC32C is refused by the server; an object stored corrupted is caught by hwcrc and deleted', async () => {
  const data = pseudoRandomBytes(50_000, 8);
  const wrong = storage.encodeChecksum((reference.crc32c(data) ^ 1) >>> 0);
  await assert.rejects(bucket.file('refused').save(data, { resumable: false, metadata: { crc32c: wrong } }), (error) => {
    assert.match(String(error.message), /doesn't match calculated CRC32C/);
    return true;
  });
  assert.equal(store.gcs.has('b/refused'), false);
  store.faults.storeCorrupted = true;
  await assert.rejects(bucket.file('corrupted').save(data, { resumable: false, validation: 'crc32c' }), { code: 'FILE_NO_UPLOAD' });
  assert.equal(store.gcs.has('b/corrupted'), false, 'the client deleted what did not match');
});

test('downloads: x-goog-hash checked by hwcrc in the client, and by parseGoogHash with the verifying stream', async () => {
  const data = pseudoRandomBytes(300_000, 9);
  await bucket.file('down').save(data, { resumable: false });
  const { result, updates: used } = await counted(() => bucket.file('down').download({ validation: 'crc32c' }));
  assert.equal(Buffer.compare(result[0], data), 0);
  assert.ok(used > 0, 'hwcrc validated the download');
  store.faults.serveCorrupted = true;
  await assert.rejects(bucket.file('down').download({ validation: 'crc32c' }), { code: 'CONTENT_DOWNLOAD_MISMATCH' });

  // The same object read by hand: two x-goog-hash headers, md5 among them.
  for (const corrupted of [false, true]) {
    store.faults.serveCorrupted = corrupted;
    const response = await fetch(`${endpoint}/storage/v1/b/b/o/down?alt=media`);
    const hashes = storage.parseGoogHash(response.headers);
    assert.equal(hashes.crc32c, reference.crc32c(data));
    assert.match(hashes.md5, /^[A-Za-z0-9+/]{22}==$/);
    const read = new Response(response.body.pipeThrough(storage.createVerifyTransform('crc32c', hashes.crc32c))).arrayBuffer();
    if (corrupted) await assert.rejects(read, { code: 'HWCRC_CHECKSUM_MISMATCH' });
    else assert.equal(Buffer.compare(Buffer.from(await read), data), 0);
  }
});
