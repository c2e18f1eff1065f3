'use strict';
// A hash object over the native checksums, in the manner of crypto.createHash:
// update() and digest(), plus copy(), and a Writable so that it can end a
// pipeline. digest() does not finish the object: the running checksum can be
// read at any point and updated afterwards.

const { Writable } = require('node:stream');
const { isUint8Array } = require('node:util').types;
const native = require('../index.js');
const { invalidArgType, invalidArgValue, checkChecksum } = require('./errors.js');
const { toHex, toBytes, toBase64 } = require('./format.js');

const FUNCTIONS = { __proto__: null, crc32: native.crc32, crc32c: native.crc32c };
const NAMES = Object.keys(FUNCTIONS);

function lookup(algorithm) {
  if (typeof algorithm !== 'string') throw invalidArgType('algorithm', 'of type string', algorithm);
  const fn = FUNCTIONS[algorithm];
  if (fn === undefined) throw invalidArgValue('algorithm', algorithm, `must be one of ${NAMES.map((n) => `'${n}'`).join(', ')}`);
  return fn;
}

class Hash extends Writable {
  #algorithm;
  #fn;
  #state;

  constructor(algorithm, initialState) {
    const fn = lookup(algorithm);
    const state = initialState === undefined || initialState === null ? 0 : checkChecksum('initialState', initialState);
    super();
    this.#algorithm = algorithm;
    this.#fn = fn;
    this.#state = state;
  }

  get algorithm() {
    return this.#algorithm;
  }

  update(data) {
    if (typeof data !== 'string' && !isUint8Array(data)) {
      throw invalidArgType('data', 'of type string or an instance of Uint8Array', data);
    }
    this.#state = this.#fn(data, this.#state);
    return this;
  }

  digest(encoding) {
    const value = this.#state;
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

  copy() {
    return new Hash(this.#algorithm, this.#state);
  }

  // Writable side: strings arrive here already encoded as Buffers.
  _write(chunk, _encoding, callback) {
    this.#state = this.#fn(chunk, this.#state);
    callback();
  }
}

function createHash(algorithm, initialState) {
  return new Hash(algorithm, initialState);
}

function getHashes() {
  return NAMES.slice();
}

exports.createHash = createHash;
exports.getHashes = getHashes;
exports.Hash = Hash;
