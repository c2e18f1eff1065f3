'use strict';
// Hash objects over the native checksums, in the manner of crypto.createHash:
// update() and digest(), plus copy(). `Hash` is also a Writable, so that it
// can end a pipeline; `ChecksumStream` is a Transform that passes every chunk
// on unchanged, so that data can be checksummed on its way somewhere else.
// digest() finishes neither: the running checksum can be read at any point
// and updated afterwards.

const { Writable, Transform } = require('node:stream');
const { isUint8Array } = require('node:util').types;
const native = require('../checksum.js');
const { invalidArgType, unknownEncoding } = require('./errors.js');
const { toBytes } = require('./format.js');

const FUNCTIONS = { __proto__: null, crc32: native.crc32, crc32c: native.crc32c };
const NAMES = Object.keys(FUNCTIONS);

// The algorithm's lookup, the initial state's check and the digest's
// encodings are the web side's (lib/web-hash.js), which this file's hash
// objects share; createHash is called only after this file has loaded.
const web = require('./web-hash.js').webHash(FUNCTIONS, { toBytes, createHash });
const { lookup, startState, encodeDigest } = web;

const NO_BYTES = new Uint8Array(0);

// The bytes under a view, as a Uint8Array. A view whose buffer was detached,
// or a resizable buffer shrunk below it, has no bytes, as crypto's Hash reads
// it: a DataView's getters throw there, and so would a new view over the
// buffer, or a Writable turning a Uint8Array into a Buffer. The buffer's own
// length is asked first: optimised code in Node.js 20 can still give a
// detached view the length it had.
function viewBytes(view) {
  let length;
  try {
    length = view.buffer.byteLength === 0 ? 0 : view.byteLength;
  } catch {
    return NO_BYTES;
  }
  if (length === 0) return NO_BYTES;
  return isUint8Array(view) ? view : new Uint8Array(view.buffer, view.byteOffset, length);
}

// The bytes that update() adds, by the rules by which a Writable turns what
// write() is given into bytes: a string in its encoding (UTF-8 by default),
// or the bytes under any TypedArray or DataView.
function bytesOf(data, encoding) {
  if (typeof data === 'string') {
    if (!encoding) return data;
    if (!Buffer.isEncoding(encoding)) throw unknownEncoding(encoding);
    // The native functions encode a string as UTF-8 without a copy here.
    return /^utf-?8$/i.test(encoding) ? data : Buffer.from(data, encoding);
  }
  if (ArrayBuffer.isView(data)) return viewBytes(data);
  throw invalidArgType('data', 'of type string or an instance of Buffer, TypedArray, or DataView', data);
}

// What write() hands to the Writable underneath. Node.js 18's Writable takes
// only strings, Buffers and Uint8Arrays, where later ones take the bytes of
// any TypedArray or DataView: this gives every version those bytes, as
// update() takes them.
function writable(chunk) {
  return ArrayBuffer.isView(chunk) ? viewBytes(chunk) : chunk;
}

// The running checksum both objects keep: the algorithm, its function and the
// state so far.
class RunningChecksum {
  constructor(algorithm, initialState) {
    this.fn = lookup(algorithm);
    this.state = startState(initialState);
    this.algorithm = algorithm;
  }

  add(bytes) {
    this.state = this.fn(bytes, this.state);
  }

  digest(encoding) {
    return encodeDigest(this.state, encoding);
  }
}

class Hash extends Writable {
  #sum;

  constructor(algorithm, initialState) {
    // Checked before the stream exists, so a bad argument makes no stream.
    const sum = new RunningChecksum(algorithm, initialState);
    super();
    this.#sum = sum;
  }

  get algorithm() {
    return this.#sum.algorithm;
  }

  update(data, inputEncoding) {
    this.#sum.add(bytesOf(data, inputEncoding));
    return this;
  }

  digest(encoding) {
    return this.#sum.digest(encoding);
  }

  copy() {
    return new Hash(this.#sum.algorithm, this.#sum.state);
  }

  write(chunk, encoding, callback) {
    return super.write(writable(chunk), encoding, callback);
  }

  // Writable side: strings arrive here already encoded as Buffers.
  _write(chunk, _encoding, callback) {
    this.#sum.add(chunk);
    callback();
  }
}

class ChecksumStream extends Transform {
  #sum;

  constructor(algorithm, initialState) {
    const sum = new RunningChecksum(algorithm, initialState);
    super();
    this.#sum = sum;
  }

  get algorithm() {
    return this.#sum.algorithm;
  }

  // The checksum of every byte that has passed so far.
  digest(encoding) {
    return this.#sum.digest(encoding);
  }

  write(chunk, encoding, callback) {
    return super.write(writable(chunk), encoding, callback);
  }

  _transform(chunk, _encoding, callback) {
    this.#sum.add(chunk);
    callback(null, chunk);
  }
}

function createHash(algorithm, initialState) {
  return new Hash(algorithm, initialState);
}

function createChecksumStream(algorithm, initialState) {
  return new ChecksumStream(algorithm, initialState);
}

function getHashes() {
  return NAMES.slice();
}

exports.createHash = createHash;
exports.createChecksumStream = createChecksumStream;
exports.getHashes = getHashes;
exports.Hash = Hash;
exports.ChecksumStream = ChecksumStream;

// The WHATWG stream side, the same in every runtime (lib/web-hash.js), with
// this file's hash objects and Buffer digests.
exports.createChecksumTransform = web.createChecksumTransform;
exports.hashStream = web.hashStream;
