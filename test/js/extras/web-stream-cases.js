'use strict';
// The cases of the hash objects over WHATWG streams, run the same way in
// Node.js (and every runtime of the matrix), in Chromium and in workerd: the
// runner takes a runtime's `hwcrc/hash` and gives a JSON-able report, and
// expectedReport() works out what that report must be from a bitwise
// reference. Uses nothing of Node.js.
const { pseudoRandomBytes } = require('../../shared/pseudo-random.js');

// [label, algorithm, initial state, chunks]: chunks of every kind of bytes a
// stream may carry, at offsets, empty ones, and one past the backend's
// 64 KiB scratch buffer.
function byteCases() {
  const backing = pseudoRandomBytes(200000, 11);
  const words = new Uint16Array(backing.buffer, 2, 100);
  return [
    ['check value in two chunks', 'crc32', undefined, [new TextEncoder().encode('1234'), new TextEncoder().encode('56789')]],
    ['check value, CRC-32C', 'crc32c', undefined, [new TextEncoder().encode('123456789')]],
    ['no chunks at all', 'crc32c', undefined, []],
    ['empty chunks only', 'crc32', 0xabc, [new Uint8Array(0), new Uint8Array(0)]],
    ['views at offsets', 'crc32c', 12345, [backing.subarray(3, 200), backing.subarray(1001, 1002), backing.subarray(7, 60)]],
    ['a Uint16Array, a DataView and an ArrayBuffer', 'crc32', 0xffffffff, [words, new DataView(backing.buffer, 5, 33), backing.slice(9, 99).buffer]],
    ['one chunk past the scratch buffer', 'crc32c', 7, [backing.subarray(5, 5 + 70001)]],
    ['many small chunks', 'crc32', 1, Array.from({ length: 300 }, (_, i) => backing.subarray(i * 7, i * 7 + (i % 13)))],
  ];
}

// Chunks that are not bytes, each after a good one.
const badChunks = () => [
  ['a string', 'text'],
  ['a number', 42],
  ['null', null],
  ['an array of numbers', [1, 2, 3]],
  ['a plain object', {}],
];

// Chunks whose bytes are gone (their buffers transferred away), of each
// kind, between good ones: they count as no bytes, as crypto reads them.
function detachedChunks() {
  const gone = (make) => {
    const buffer = new ArrayBuffer(16);
    const chunk = make(buffer);
    structuredClone(buffer, { transfer: [buffer] });
    return chunk;
  };
  const kinds = [(b) => new Uint8Array(b, 4, 8), (b) => new Uint16Array(b, 2), (b) => new Float64Array(b, 8, 1), (b) => new DataView(b, 4, 8), (b) => b];
  return [new TextEncoder().encode('12345'), ...kinds.map(gone), new TextEncoder().encode('6789'), ...kinds.map(gone)];
}

const viewOf = (chunk) => (ArrayBuffer.isView(chunk) ? chunk : new Uint8Array(chunk));
const streamOf = (chunks) =>
  new ReadableStream({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(chunk);
      controller.close();
    },
  });

function digests(hash) {
  return { number: hash.digest(), hex: hash.digest('hex'), base64: hash.digest('base64'), bytes: Array.from(hash.digest('buffer')) };
}

function refusalOf(error) {
  return { name: error && error.name, code: error && error.code, message: error && error.message };
}

async function refused(fn) {
  try {
    await fn();
    return 'no error';
  } catch (error) {
    return refusalOf(error);
  }
}

// Every chunk through the transform: the same objects come out, in order.
async function throughTransform(api, algorithm, state, chunks) {
  const transform = api.createChecksumTransform(algorithm, state);
  const reader = streamOf(chunks).pipeThrough(transform).getReader();
  const out = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    out.push(value);
  }
  const same = out.length === chunks.length && out.every((chunk, i) => chunk === chunks[i]);
  return { same, algorithm: transform.algorithm, digests: digests(transform) };
}

// A transform that one chunk has passed through, still open or ended early in
// each of the ways a stream can be: the digest must be refused, not the
// checksum of that chunk.
async function endedEarly(api) {
  const started = async () => {
    const transform = api.createChecksumTransform('crc32c');
    const writer = transform.writable.getWriter();
    const reader = transform.readable.getReader();
    const read = reader.read();
    await writer.write(new Uint8Array(5));
    await read;
    return { transform, writer, reader };
  };
  const outcomes = {};
  {
    const { transform } = await started();
    outcomes['still open'] = await refused(() => transform.digest());
  }
  {
    const { transform, writer } = await started();
    await writer.abort(new Error('gone'));
    outcomes['writable aborted'] = await refused(() => transform.digest());
  }
  {
    const { transform, reader } = await started();
    await reader.cancel('enough');
    outcomes['readable cancelled'] = await refused(() => transform.digest());
  }
  {
    const transform = api.createChecksumTransform('crc32c');
    let sent = false;
    const source = new ReadableStream({
      pull(controller) {
        if (sent) controller.error(new Error('network'));
        else controller.enqueue(new Uint8Array(5));
        sent = true;
      },
    });
    await source
      .pipeThrough(transform)
      .pipeTo(new WritableStream())
      .catch(() => {});
    outcomes['source errored'] = await refused(() => transform.digest());
  }
  return outcomes;
}

async function runCases(api) {
  const report = { bytes: [], badChunks: [], refusals: {} };
  for (const [label, algorithm, state, chunks] of byteCases()) {
    const update = api.createHash(algorithm, state);
    for (const chunk of chunks) update.update(viewOf(chunk));
    const blob = new Blob(chunks);
    report.bytes.push({
      label,
      transform: await throughTransform(api, algorithm, state, chunks),
      stream: digests(await api.hashStream(algorithm, streamOf(chunks), state)),
      blob: digests(await api.hashStream(algorithm, blob, state)),
      response: digests(await api.hashStream(algorithm, new Response(blob), state)),
      request: digests(await api.hashStream(algorithm, new Request('http://127.0.0.1/', { method: 'POST', body: blob }), state)),
      update: digests(update),
    });
  }
  for (const [label, chunk] of badChunks()) {
    const transform = api.createChecksumTransform('crc32c');
    const piped = await refused(async () => {
      const reader = streamOf([new Uint8Array(3), chunk]).pipeThrough(transform).getReader();
      while (!(await reader.read()).done);
    });
    const read = await refused(() => api.hashStream('crc32', streamOf([new Uint8Array(3), chunk])));
    report.badChunks.push({ label, piped, digest: await refused(() => transform.digest('hex')), read });
  }
  const transform = api.createChecksumTransform('crc32');
  const calls = {
    'unknown algorithm': () => api.createChecksumTransform('md5'),
    'algorithm not a string': () => api.createChecksumTransform(32),
    'state out of range': () => api.createChecksumTransform('crc32', -1),
    'state a string': () => api.createChecksumTransform('crc32c', '5'),
    'unknown digest encoding': () => transform.digest('latin1'),
    'source a string': () => api.hashStream('crc32', 'text'),
    'source a number': () => api.hashStream('crc32', 42),
    'source missing': () => api.hashStream('crc32c'),
    'algorithm of hashStream': () => api.hashStream('sha1', new Blob([])),
    'update with an ArrayBuffer': () => api.createHash('crc32').update(new ArrayBuffer(4)),
    'update with a number': () => api.createHash('crc32').update(5),
  };
  for (const [label, fn] of Object.entries(calls)) report.refusals[label] = await refused(fn);
  // A used body cannot be read again; that is the runtime's own TypeError.
  const used = new Response('abc');
  await used.text();
  report.usedBody = (await refused(() => api.hashStream('crc32', used))).name;
  report.endedEarly = await endedEarly(api);
  const update = api.createHash('crc32');
  for (const chunk of detachedChunks()) if (ArrayBuffer.isView(chunk)) update.update(chunk);
  report.detached = {
    transform: (await throughTransform(api, 'crc32', undefined, detachedChunks())).digests,
    stream: digests(await api.hashStream('crc32', streamOf(detachedChunks()))),
    update: digests(update),
  };
  return report;
}

const hexOf = (value) => value.toString(16).padStart(8, '0');
const bytesOf = (value) => [value >>> 24, (value >>> 16) & 0xff, (value >>> 8) & 0xff, value & 0xff];
const base64Of = (value) => btoa(String.fromCharCode(...bytesOf(value)));

function concat(chunks) {
  const views = chunks.map((chunk) => (ArrayBuffer.isView(chunk) ? new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength) : new Uint8Array(chunk)));
  const out = new Uint8Array(views.reduce((n, v) => n + v.length, 0));
  let at = 0;
  for (const view of views) {
    out.set(view, at);
    at += view.length;
  }
  return out;
}

const typeError = (message) => ({ name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE', message });
const chunkError = (shown) => typeError(`The "chunk" argument must be an instance of ArrayBuffer, TypedArray, or DataView. Received ${shown}`);
const sourceError = (shown) => typeError(`The "source" argument must be a ReadableStream, Blob, Response or Request. Received ${shown}`);
const dataError = (shown) =>
  typeError(`The "data" argument must be of type string or an instance of Buffer, TypedArray, or DataView. Received ${shown}`);

// reference: { crc32(bytes, state), crc32c(bytes, state) }, bitwise.
function expectedReport(reference) {
  const bytes = byteCases().map(([label, algorithm, state, chunks]) => {
    const value = reference[algorithm](concat(chunks), state ?? 0) >>> 0;
    const want = { number: value, hex: hexOf(value), base64: base64Of(value), bytes: bytesOf(value) };
    return { label, transform: { same: true, algorithm, digests: want }, stream: want, blob: want, response: want, request: want, update: want };
  });
  const shown = { 'a string': 'type string ("text")', 'a number': 'type number (42)', null: 'null' };
  shown['an array of numbers'] = 'an instance of Array';
  shown['a plain object'] = 'an instance of Object';
  const badChunkReport = badChunks().map(([label]) => {
    const error = chunkError(shown[label]);
    return { label, piped: error, digest: error, read: error };
  });
  const refusals = {
    'unknown algorithm': { name: 'TypeError', code: 'ERR_INVALID_ARG_VALUE', message: "The argument 'algorithm' must be one of 'crc32', 'crc32c'. Received 'md5'" },
    'algorithm not a string': typeError('The "algorithm" argument must be of type string. Received type number (32)'),
    'state out of range': {
      name: 'RangeError',
      code: 'ERR_OUT_OF_RANGE',
      message: 'The value of "initialState" is out of range. It must be an integer >= 0 and <= 4294967295. Received -1',
    },
    'state a string': typeError('The "initialState" argument must be of type number. Received type string ("5")'),
    'unknown digest encoding': {
      name: 'TypeError',
      code: 'ERR_INVALID_ARG_VALUE',
      message: "The argument 'encoding' must be one of 'hex', 'base64', 'buffer' or undefined. Received 'latin1'",
    },
    'source a string': sourceError('type string ("text")'),
    'source a number': sourceError('type number (42)'),
    'source missing': sourceError('undefined'),
    'algorithm of hashStream': { name: 'TypeError', code: 'ERR_INVALID_ARG_VALUE', message: "The argument 'algorithm' must be one of 'crc32', 'crc32c'. Received 'sha1'" },
    'update with an ArrayBuffer': dataError('an instance of ArrayBuffer'),
    'update with a number': dataError('type number (5)'),
  };
  const early = {
    name: 'Error',
    code: 'HWCRC_STREAM_NOT_ENDED',
    message:
      'hwcrc: the stream has not ended (it is still open, or was aborted, cancelled or errored), so its digest would be of part of the data',
  };
  const endedEarly = { 'still open': early, 'writable aborted': early, 'readable cancelled': early, 'source errored': early };
  const check = { number: 0xcbf43926, hex: 'cbf43926', base64: 'y/Q5Jg==', bytes: [0xcb, 0xf4, 0x39, 0x26] };
  const detached = { transform: check, stream: check, update: check };
  const report = { bytes, badChunks: badChunkReport, refusals, usedBody: 'TypeError', endedEarly, detached };
  return report;
}

module.exports = { runCases, expectedReport, byteCases, concat };
