'use strict';
// Hash objects and WHATWG streams over any `crc32`/`crc32c` pair, using no
// Node.js API, so one implementation serves Node.js, Deno, Bun, browsers and
// edge runtimes. In Node.js the hash object is lib/hash.js's (a Writable);
// elsewhere it is the `Hash` class here, with the same update() and digest().
//
// The streams take bytes only, as the other byte streams of the platform do
// (CompressionStream and the like): an ArrayBuffer or the bytes under any
// TypedArray or DataView. Any other chunk errors the stream with a TypeError,
// and from then on digest() throws that error, so the checksum of part of the
// data is never read as if it were all of it. For the same reason the
// transform gives a digest only once its stream has ended (its writable side
// closed and every chunk passed): one aborted, cancelled or errored from its
// source never gets there, whatever the runtime tells the transformer.

const { invalidArgType, invalidArgValue, checkChecksum } = require('./errors.js');

const BYTES_EXPECTED = 'an instance of ArrayBuffer, TypedArray, or DataView';
const isView = ArrayBuffer.isView;
const tagOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), Symbol.toStringTag).get);
// The byteLength getters throw for anything but their own kind of buffer.
const bufferLengthGetters = [ArrayBuffer, globalThis.SharedArrayBuffer]
  .filter((Kind) => typeof Kind === 'function')
  .map((Kind) => Function.prototype.call.bind(Object.getOwnPropertyDescriptor(Kind.prototype, 'byteLength').get));

// The length of an ArrayBuffer or SharedArrayBuffer (0 once detached), or -1
// for anything else.
function bufferLength(value) {
  for (const lengthOf of bufferLengthGetters) {
    try {
      return lengthOf(value);
    } catch {
      // not this kind
    }
  }
  return -1;
}

const NO_BYTES = new Uint8Array(0);

function bigEndianBytes(value) {
  return new Uint8Array([value >>> 24, (value >>> 16) & 0xff, (value >>> 8) & 0xff, value & 0xff]);
}

const HEX = '0123456789abcdef';
const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

function toHex(value) {
  let text = '';
  for (let shift = 28; shift >= 0; shift -= 4) text += HEX[(value >>> shift) & 15];
  return text;
}

// Four bytes are 32 bits: five full sextets, then two bits and padding.
function toBase64(value) {
  let text = '';
  for (let shift = 26; shift >= 2; shift -= 6) text += BASE64[(value >>> shift) & 63];
  return `${text}${BASE64[(value & 3) << 4]}==`;
}

// The bytes of a stream chunk, or null for anything else. A view whose
// buffer was detached, or that a resizable buffer shrank below, and a
// detached ArrayBuffer have no bytes, as crypto's Hash reads them: a new view
// over such a buffer throws, and so do a DataView's getters there. The
// buffer's own length is asked first: optimised code in Node.js 20 can still
// give a detached view the length it had.
function chunkBytes(chunk) {
  if (isView(chunk)) {
    try {
      if (chunk.buffer.byteLength === 0 || chunk.byteLength === 0) return NO_BYTES;
      return tagOf(chunk) === 'Uint8Array' ? chunk : new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength);
    } catch {
      return NO_BYTES;
    }
  }
  const length = bufferLength(chunk);
  if (length < 0) return null;
  return length === 0 ? NO_BYTES : new Uint8Array(chunk);
}

function notEnded() {
  const error = new Error(
    'hwcrc: the stream has not ended (it is still open, or was aborted, cancelled or errored), so its digest would be of part of the data',
  );
  error.code = 'HWCRC_STREAM_NOT_ENDED';
  return error;
}

function checkedChunk(chunk) {
  const bytes = chunkBytes(chunk);
  if (bytes === null) throw invalidArgType('chunk', BYTES_EXPECTED, chunk);
  return bytes;
}

// The ReadableStream of a ReadableStream, a Blob (or File), or a Response or
// Request body (null for an empty one).
function readableOf(source) {
  if (source !== null && typeof source === 'object') {
    if (typeof source.getReader === 'function') return source;
    if (typeof source.stream === 'function' && typeof source.size === 'number') return source.stream();
    if ('body' in source && (source.body === null || typeof source.body?.getReader === 'function')) return source.body;
  }
  throw invalidArgType('source', 'a ReadableStream, Blob, Response or Request', source);
}

// functions: { crc32, crc32c }. toBytes gives digest('buffer') (Node.js
// passes Buffer's); createHash, where given, makes the hash objects.
function webHash(functions, { toBytes = bigEndianBytes, createHash } = {}) {
  const FUNCTIONS = { __proto__: null, crc32: functions.crc32, crc32c: functions.crc32c };
  const NAMES = Object.keys(FUNCTIONS);

  function lookup(algorithm) {
    if (typeof algorithm !== 'string') throw invalidArgType('algorithm', 'of type string', algorithm);
    const fn = FUNCTIONS[algorithm];
    if (fn === undefined) throw invalidArgValue('algorithm', algorithm, `must be one of ${NAMES.map((n) => `'${n}'`).join(', ')}`);
    return fn;
  }

  function startState(initialState) {
    if (initialState === undefined || initialState === null) return 0;
    return checkChecksum('initialState', initialState) >>> 0;
  }

  function encodeDigest(value, encoding) {
    switch (encoding) {
      case undefined:
        return value;
      case 'hex':
        return toHex(value);
      case 'base64':
        return toBase64(value);
      case 'buffer':
        return toBytes(value);
      default:
        throw invalidArgValue('encoding', encoding, "must be one of 'hex', 'base64', 'buffer' or undefined");
    }
  }

  // The hash object where there is no Node.js: update() takes a string
  // (UTF-8, the one encoding this side knows) or the bytes of any TypedArray
  // or DataView.
  class Hash {
    #fn;
    #state;
    #algorithm;

    constructor(algorithm, initialState) {
      this.#fn = lookup(algorithm);
      this.#state = startState(initialState);
      this.#algorithm = algorithm;
    }

    get algorithm() {
      return this.#algorithm;
    }

    update(data, inputEncoding) {
      let input = data;
      if (typeof data === 'string') {
        if (inputEncoding && !/^utf-?8$/i.test(inputEncoding)) {
          throw invalidArgValue('inputEncoding', inputEncoding, "must be 'utf8' or undefined here");
        }
      } else {
        input = isView(data) ? chunkBytes(data) : null;
        if (input === null) throw invalidArgType('data', 'of type string or an instance of Buffer, TypedArray, or DataView', data);
      }
      this.#state = this.#fn(input, this.#state);
      return this;
    }

    digest(encoding) {
      return encodeDigest(this.#state, encoding);
    }

    copy() {
      return new Hash(this.#algorithm, this.#state);
    }
  }

  const makeHash = createHash || ((algorithm, initialState) => new Hash(algorithm, initialState));

  // A TransformStream that passes every chunk on unchanged, the same object,
  // with digest() and algorithm added: the checksum of all that passed, once
  // the stream has ended.
  function createChecksumTransform(algorithm, initialState) {
    const fn = lookup(algorithm);
    let state = startState(initialState);
    let failure = null;
    let ended = false;
    const stream = new TransformStream({
      // Whatever a chunk meets (not bytes, or a backend that failed) is
      // what digest() throws from then on.
      transform(chunk, controller) {
        try {
          state = fn(checkedChunk(chunk), state);
        } catch (error) {
          failure = error;
          throw error;
        }
        controller.enqueue(chunk);
      },
      flush() {
        ended = true;
      },
    });
    Object.defineProperties(stream, {
      algorithm: { value: algorithm, enumerable: true },
      digest: {
        value: function digest(encoding) {
          // An unknown encoding is refused first, as everywhere else.
          const value = encodeDigest(state, encoding);
          if (failure !== null) throw failure;
          if (!ended) throw notEnded();
          return value;
        },
      },
    });
    return stream;
  }

  // The hash object (as createHash makes it) over everything `source` gives,
  // read chunk by chunk. Rejects, cancelling the source, on a chunk that is
  // not bytes.
  async function hashStream(algorithm, source, initialState) {
    const hash = makeHash(algorithm, initialState);
    const reader = readableOf(source)?.getReader();
    if (reader === undefined) return hash;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return hash;
        let bytes;
        try {
          bytes = checkedChunk(value);
        } catch (error) {
          reader.cancel(error).catch(() => {});
          throw error;
        }
        hash.update(bytes);
      }
    } finally {
      reader.releaseLock();
    }
  }

  return {
    Hash,
    createHash: makeHash,
    getHashes: () => NAMES.slice(),
    createChecksumTransform,
    hashStream,
    // For a hash object of the runtime's own (lib/extras/hash.js in Node.js).
    lookup,
    startState,
    encodeDigest,
  };
}

module.exports = { webHash };
