'use strict';
// `hwcrc/storage` in Node.js: lib/extras/storage-core.js over the native
// checksums, and a Node.js stream that verifies as the web one does.

const native = require('../checksum.js');
const { ChecksumStream, createChecksumTransform } = require('./hash.js');
const { storage } = require('./storage-core.js');

const core = storage(native, { createChecksumTransform });
const { checkAlgorithm, expectedChecksum, mismatch } = core;

// A ChecksumStream (every chunk passes on unchanged) that ends with an error
// of code HWCRC_CHECKSUM_MISMATCH, in place of its end, when the data's
// checksum is not the one expected.
class VerifyStream extends ChecksumStream {
  #expected;

  constructor(algorithm, expected) {
    checkAlgorithm(algorithm);
    const want = expectedChecksum(expected);
    super(algorithm);
    this.#expected = want;
  }

  get expected() {
    return this.#expected;
  }

  _flush(callback) {
    const actual = this.digest();
    callback(actual === this.#expected ? null : mismatch(this.algorithm, this.#expected, actual));
  }
}

function createVerifyStream(algorithm, expected) {
  return new VerifyStream(algorithm, expected);
}

exports.AwsCrc32 = core.AwsCrc32;
exports.AwsCrc32c = core.AwsCrc32c;
exports.checksumAlgorithms = core.checksumAlgorithms;
exports.Crc32cValidator = core.Crc32cValidator;
exports.crc32cGenerator = core.crc32cGenerator;
exports.combineParts = core.combineParts;
exports.fullObjectChecksum = core.fullObjectChecksum;
exports.compositeChecksum = core.compositeChecksum;
exports.encodeChecksum = core.encodeChecksum;
exports.decodeChecksum = core.decodeChecksum;
exports.parseChecksumHeader = core.parseChecksumHeader;
exports.amzChecksumHeaders = core.amzChecksumHeaders;
exports.parseAmzChecksum = core.parseAmzChecksum;
exports.googHashHeader = core.googHashHeader;
exports.parseGoogHash = core.parseGoogHash;
exports.createVerifyTransform = core.createVerifyTransform;
exports.VerifyStream = VerifyStream;
exports.createVerifyStream = createVerifyStream;
