'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { pipeline } = require('node:stream/promises');
const { Readable, Writable } = require('node:stream');
const { createHash, createChecksumStream, getHashes, Hash, ChecksumStream, createChecksumTransform, hashStream } = require('hwcrc/hash');
const { reference } = require('../../shared/reference.js');
const { Random, seed } = require('../../shared/random.js');
const { lacks } = require('../lacks.js');

// zlib is an oracle for CRC-32 that shares no code with the module; the
// bitwise reference stands in where the runtime has no zlib.crc32.
const crc32Of = typeof zlib.crc32 === 'function' ? (b) => zlib.crc32(b) : (b) => reference.crc32(b);
const oracles = { crc32: crc32Of, crc32c: (b) => reference.crc32c(b) };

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

test('updates in random pieces, strings and bytes mixed, equal the whole', { diagnostic: seed }, () => {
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

test('initial state continues, digest does not finish, copy is independent', () => {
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

test('ends a stream pipeline', async (t) => {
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
  assert.equal(hash.digest(), crc32Of(Buffer.from('caf\u00e9', 'utf8')));
  const latin = createHash('crc32');
  latin.end('\u00e9', 'latin1');
  await new Promise((resolve) => latin.on('finish', resolve));
  assert.equal(latin.digest(), crc32Of(Buffer.of(0xe9)));
});

test('update() and write() take the same data, in the same encodings', async () => {
  const bytes = Uint8Array.of(1, 2, 3, 4, 250, 251, 252, 253);
  // [what, data, encoding]: each must give the same bytes, or the same error, both ways.
  const cases = [
    ['utf8 by default', 'caf\u00e9 \u20ac', undefined],
    ['utf-8 named', 'caf\u00e9', 'utf-8'],
    ['hex', 'cafe01', 'hex'],
    ['HEX in capitals', 'CAFE01', 'HEX'],
    ['base64', '4waSgw==', 'base64'],
    ['latin1', '\u00e9\u00ff', 'latin1'],
    ['utf16le', 'ab\u20ac', 'utf16le'],
    ['unknown encoding', 'ab', 'bogus'],
    ['encoding on bytes, ignored', Buffer.from('ab'), 'hex'],
    ['Uint16Array', new Uint16Array(bytes.buffer, 2, 2), undefined],
    ['Float64Array', new Float64Array(bytes.buffer), undefined],
    ['DataView', new DataView(bytes.buffer, 1, 5), undefined],
    ['ArrayBuffer', bytes.buffer, undefined],
    ['number', 7, undefined],
  ];
  const outcome = (call) => {
    try {
      return { value: call() };
    } catch (err) {
      return { code: err.code };
    }
  };
  for (const [what, data, encoding] of cases) {
    const updated = outcome(() => createHash('crc32c').update(data, encoding).digest());
    const written = createHash('crc32c');
    let result = outcome(() => written.write(data, encoding));
    if (!result.code) {
      written.end();
      await new Promise((resolve) => written.on('finish', resolve));
      result = { value: written.digest() };
    }
    assert.deepEqual(updated, result, what);
    if (updated.code) continue;
    // And both are the checksum of the bytes Buffer makes of the data.
    const expected = typeof data === 'string' ? Buffer.from(data, encoding) : Buffer.from(data.buffer, data.byteOffset, data.byteLength);
    assert.equal(updated.value, reference.crc32c(expected), what);
  }
});

test('a view whose bytes are gone adds nothing, as crypto hashes it, whatever its type and wherever it goes', async () => {
  // The Hash class of the browser and edge entries, over this runtime's functions.
  const web = require('../../../lib/extras/web-hash.js').webHash(require('hwcrc'));
  // [type, view over (buffer, offset)], each made over 16 bytes at offset 4.
  const types = [
    ['Uint8Array', (b) => new Uint8Array(b, 4, 8)],
    ['Buffer', (b) => Buffer.from(b, 4, 8)],
    ['Uint16Array', (b) => new Uint16Array(b, 4, 4)],
    ['Int32Array to the end', (b) => new Int32Array(b, 4)],
    ['Float64Array', (b) => new Float64Array(b, 8, 1)],
    ['BigInt64Array', (b) => new BigInt64Array(b, 8, 1)],
    ['DataView', (b) => new DataView(b, 4, 8)],
    ['DataView to the end', (b) => new DataView(b, 4)],
    // Not a view: a stream chunk only (update() refuses it, as crypto does).
    ['the ArrayBuffer itself', (b) => b],
  ];
  // How the bytes go: the buffer is transferred away, or, where the runtime
  // has resizable buffers, shrunk below the view.
  const ways = [['detached', (b) => structuredClone(b, { transfer: [b] })]];
  if (!lacks.resizableBuffers) ways.push(['shrunk', (b) => b.resize(2)]);
  const state = crc32Of(Buffer.from('before'));
  for (const [way, remove] of ways) {
    for (const [type, make] of types) {
      const what = `${way} ${type}`;
      const buffer = way === 'shrunk' ? new ArrayBuffer(16, { maxByteLength: 32 }) : new ArrayBuffer(16);
      const view = make(buffer);
      remove(buffer);
      if (view === buffer && way === 'shrunk') continue; // two bytes are left
      const then = crc32Of(Buffer.from('before!'));
      // The WHATWG streams, which take it as a chunk.
      const transform = createChecksumTransform('crc32', state);
      const chunks = () => new Blob(['!']).stream().pipeThrough(new TransformStream({ start: (c) => c.enqueue(view) }));
      await chunks().pipeThrough(transform).pipeTo(new WritableStream());
      assert.equal(transform.digest(), then, `${what}: createChecksumTransform`);
      assert.equal((await hashStream('crc32', chunks(), state)).digest(), then, `${what}: hashStream`);
      assert.equal((await web.hashStream('crc32', chunks(), state)).digest(), then, `${what}: hashStream of the web Hash`);
      if (view === buffer) continue;
      assert.equal(new web.Hash('crc32', state).update(view).update('!').digest(), then, `${what}: the web Hash's update()`);
      // update(), write() on the hash and write() on the checksum stream; then
      // each goes on from the state it kept.
      const updated = createHash('crc32', state).update(view);
      assert.equal(updated.digest(), state, `${what}: update()`);
      assert.equal(updated.update('!').digest(), crc32Of(Buffer.from('before!')), `${what}: update() after`);
      for (const create of [createHash, createChecksumStream]) {
        const stream = create('crc32', state);
        stream.write(view);
        stream.end('!');
        stream.resume?.();
        await new Promise((resolve, reject) => stream.on('finish', resolve).on('error', reject));
        assert.equal(stream.digest(), crc32Of(Buffer.from('before!')), `${what}: ${create.name} write()`);
      }
    }
  }
});

test('a zero state, even -0, digests as 0', () => {
  for (const make of [createHash, createChecksumStream]) {
    for (const state of [0, -0]) {
      const digest = make('crc32', state).digest();
      assert.ok(Object.is(digest, 0), `${make.name}(${Object.is(state, -0) ? '-0' : state}) gives ${Object.is(digest, -0) ? '-0' : digest}`);
    }
  }
});

// A sink that takes its time, so that the stream before it has to wait.
function slowSink(received, { failAt = -1 } = {}) {
  return new Writable({
    highWaterMark: 1024,
    write(chunk, _encoding, callback) {
      received.push(chunk);
      const error = received.length === failAt ? new Error('sink failed') : null;
      setImmediate(callback, error);
    },
  });
}

// The most bytes that a source may have handed on and the sink not yet
// taken while every stage honours back-pressure: what the checksum stream's
// two buffers and the sink's hold, plus a chunk over each, since a stage
// takes the chunk that fills it. The defaults differ between runtimes and
// versions, so they are read from the streams themselves.
function backPressureBound(through, sink, largestChunk) {
  for (const n of [through.writableHighWaterMark, through.readableHighWaterMark, sink.writableHighWaterMark]) {
    assert.ok(Number.isInteger(n) && n > 0, `a high-water mark in bytes, got ${n}`);
  }
  return through.writableHighWaterMark + through.readableHighWaterMark + sink.writableHighWaterMark + 4 * largestChunk;
}

test('the checksum stream passes every chunk on unchanged, under back-pressure', async () => {
  const random = new Random('checksum stream');
  for (const algorithm of getHashes()) {
    const chunks = Array.from({ length: 2000 }, () => random.bytes(random.below(3000)));
    const total = chunks.reduce((n, c) => n + c.length, 0);
    let producedBytes = 0;
    let receivedBytes = 0;
    let largestLead = 0;
    const received = [];
    const sink = slowSink(received);
    const push = received.push.bind(received);
    received.push = (chunk) => {
      receivedBytes += chunk.length;
      return push(chunk);
    };
    async function* source() {
      for (const chunk of chunks) {
        producedBytes += chunk.length;
        largestLead = Math.max(largestLead, producedBytes - receivedBytes);
        yield chunk;
      }
    }
    const through = createChecksumStream(algorithm);
    assert.ok(through instanceof ChecksumStream);
    assert.equal(through.algorithm, algorithm);
    await pipeline(source, through, sink);
    // Every chunk, in order, with its own bytes (empty chunks are not passed on).
    const sent = chunks.filter((c) => c.length > 0);
    assert.equal(received.length, sent.length, algorithm);
    received.forEach((chunk, i) => assert.ok(Buffer.from(sent[i]).equals(chunk), `${algorithm} chunk ${i}`));
    assert.equal(through.digest(), oracles[algorithm](Buffer.concat(chunks)), algorithm);
    assert.equal(through.digest('hex'), oracles[algorithm](Buffer.concat(chunks)).toString(16).padStart(8, '0'));
    // The source waited for the sink instead of running all the way ahead.
    const bound = backPressureBound(through, sink, 3000);
    assert.ok(bound < total / 2, `the data (${total} bytes) is more than the stages can buffer (${bound})`);
    assert.ok(largestLead <= bound, `${algorithm}: the source ran ${largestLead} bytes ahead of the sink, more than ${bound}`);
  }

  // From a previous checksum on: the same as one stream over all the data.
  const head = Buffer.from('first part, ');
  const tail = Buffer.from('second part');
  const rest = createChecksumStream('crc32', crc32Of(head));
  await pipeline(Readable.from([tail]), rest, slowSink([]));
  assert.equal(rest.digest(), crc32Of(Buffer.concat([head, tail])));
});

test('the checksum stream passes on errors from either side', async () => {
  const random = new Random('checksum stream errors');
  const chunks = Array.from({ length: 50 }, () => random.bytes(1000));

  // The source fails after ten chunks: the pipeline rejects with its error,
  // and the sink had everything that came before it.
  const received = [];
  async function* failing() {
    for (let i = 0; i < 10; i++) yield chunks[i];
    throw new Error('source failed');
  }
  const through = createChecksumStream('crc32c');
  const sink = slowSink(received);
  await assert.rejects(pipeline(failing, through, sink), /source failed/);
  assert.ok(through.destroyed && sink.destroyed);
  assert.ok(Buffer.concat(received).equals(Buffer.concat(chunks.slice(0, received.length))));
  assert.equal(through.digest(), reference.crc32c(Buffer.concat(chunks.slice(0, 10))), 'the checksum of what passed');

  // The sink fails at its fifth chunk: the pipeline rejects with that, and
  // the source, which would go on for far longer than any buffer holds, is
  // stopped: it is not pulled past what the stages can hold, and it is closed.
  const limit = 10_000;
  let pulled = 0;
  let closed = false;
  async function* endless() {
    try {
      while (pulled < limit) yield chunks[pulled++ % chunks.length];
    } finally {
      closed = true;
    }
  }
  const again = createChecksumStream('crc32');
  const failing5 = slowSink([], { failAt: 5 });
  await assert.rejects(pipeline(endless, again, failing5), /sink failed/);
  assert.ok(again.destroyed);
  assert.ok(closed && pulled < limit, `the source was stopped (pulled ${pulled} of ${limit} chunks)`);
  const bound = backPressureBound(again, failing5, 1000);
  assert.ok(pulled * 1000 <= bound, `the source ran ${pulled * 1000} bytes ahead, more than the stages hold (${bound})`);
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
    ['unknown input encoding', () => hash.update('ab', 'bogus'), TypeError, 'ERR_UNKNOWN_ENCODING'],
    ['stream, unknown algorithm', () => createChecksumStream('md5'), TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['stream, negative state', () => createChecksumStream('crc32', -1), RangeError, 'ERR_OUT_OF_RANGE'],
    ['stream, unknown encoding', () => createChecksumStream('crc32').digest('utf8'), TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['ArrayBuffer data', () => hash.update(new ArrayBuffer(2)), TypeError, 'ERR_INVALID_ARG_TYPE'],
  ];
  for (const [what, call, ErrorClass, code] of cases) {
    assert.throws(call, (err) => err instanceof ErrorClass && err.code === code && err.message.length > 0, what);
  }
  // A refused update leaves the state as it was.
  assert.equal(hash.digest(), 0);
});
