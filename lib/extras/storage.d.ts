/// <reference types="node" />
// `hwcrc/storage` in Node.js: everything of every runtime, and a Node.js
// stream that verifies.
import { ChecksumStream } from './hash';
import type { Algorithm, ChecksumInput } from './storage.web';

export * from './storage.web';

/**
 * A pass-through Transform (a hwcrc/hash ChecksumStream) that ends with an
 * Error of code `HWCRC_CHECKSUM_MISMATCH` (with `algorithm`, `expected`,
 * `actual`) in place of its end when the data's checksum is not `expected`.
 */
export declare class VerifyStream extends ChecksumStream {
  /** @throws {TypeError} `ERR_INVALID_ARG_VALUE` for a composite or malformed `expected`. */
  constructor(algorithm: Algorithm, expected: ChecksumInput);
  readonly expected: number;
}

export declare function createVerifyStream(algorithm: Algorithm, expected: ChecksumInput): VerifyStream;
