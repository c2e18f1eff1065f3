'use strict';
// The WHATWG stream side of `hwcrc/hash` in this runtime, on the cases that
// Chromium and workerd run too (web-stream-cases.js): every way in gives the
// checksum of the bytes, as the bitwise reference and the Node.js Hash class
// work it out, chunks pass through unchanged, and a chunk that is not bytes,
// or a stream ended early, leaves no digest to read.
const test = require('node:test');
const assert = require('node:assert/strict');
const api = require('hwcrc/hash');
const { reference } = require('../../shared/reference.js');
const { runCases, expectedReport, byteCases, concat } = require('./web-stream-cases');

test('web streams: the shared cases give what the reference works out', async () => {
  const report = await runCases(api);
  const want = expectedReport(reference);
  for (const [i, entry] of report.bytes.entries()) assert.deepEqual(entry, want.bytes[i], entry.label);
  assert.deepEqual(report, want);
});

test('web streams: digests are the Hash class digests of the same bytes', async () => {
  for (const [label, algorithm, state, chunks] of byteCases()) {
    const whole = api.createHash(algorithm, state).update(concat(chunks));
    const transform = api.createChecksumTransform(algorithm, state);
    await new Blob(chunks).stream().pipeThrough(transform).pipeTo(new WritableStream());
    const read = await api.hashStream(algorithm, new Blob(chunks), state);
    assert.ok(read instanceof api.Hash, label);
    for (const encoding of [undefined, 'hex', 'base64', 'buffer']) {
      assert.deepEqual(transform.digest(encoding), whole.digest(encoding), `${label} ${encoding}`);
      assert.deepEqual(read.digest(encoding), whole.digest(encoding), `${label} ${encoding}`);
    }
  }
});

test('web streams: a bad chunk cancels the source it was read from', async () => {
  let cancelled;
  const source = new ReadableStream({
    pull(controller) {
      controller.enqueue('not bytes');
    },
    cancel(reason) {
      cancelled = reason;
    },
  });
  await assert.rejects(api.hashStream('crc32c', source), { code: 'ERR_INVALID_ARG_TYPE' });
  assert.equal(cancelled?.code, 'ERR_INVALID_ARG_TYPE');
  assert.equal(source.locked, false);
});

test('web streams: whatever a chunk meets, digest() throws it from then on, and hashStream rejects with it', async () => {
  // A backend that fails on the second chunk, as a damaged WebAssembly build does.
  const failure = Object.assign(new Error('hwcrc: the WebAssembly build failed'), { code: 'HWCRC_NO_WASM' });
  let calls = 0;
  const failing = (bytes, state) => {
    if (++calls % 2 === 0) throw failure;
    return state;
  };
  const web = require('../../../lib/extras/web-hash.js').webHash({ crc32: failing, crc32c: failing });
  const transform = web.createChecksumTransform('crc32');
  const chunks = () => new Blob([new Uint8Array(3)]).stream().pipeThrough(new TransformStream({ flush: (c) => c.enqueue(new Uint8Array(4)) }));
  await assert.rejects(chunks().pipeThrough(transform).pipeTo(new WritableStream()), failure);
  assert.throws(() => transform.digest(), failure);
  calls = 0;
  await assert.rejects(web.hashStream('crc32c', chunks()), failure);
});
