/// <reference types="node" />
import { Writable } from 'node:stream';

/** The algorithms that {@link createHash} knows. */
export type Algorithm = 'crc32' | 'crc32c';

/** The encodings that {@link Hash.digest} knows, besides none (the number). */
export type Encoding = 'hex' | 'base64' | 'buffer';

/**
 * A running checksum. It is also a Writable stream, so it can end a pipeline;
 * read the result with {@link Hash.digest} once the pipeline has finished.
 */
export declare class Hash extends Writable {
  /**
   * @throws {TypeError} `ERR_INVALID_ARG_VALUE` for an unknown algorithm.
   * @throws {RangeError} `ERR_OUT_OF_RANGE` for an initial state that is not
   *   an integer from 0 to 4294967295.
   */
  constructor(algorithm: Algorithm, initialState?: number | null);
  readonly algorithm: Algorithm;
  /** Adds the bytes of a Uint8Array or the UTF-8 bytes of a string. */
  update(data: Uint8Array | string): this;
  /** The checksum so far as a number, from 0 to 4294967295. Does not finish the hash. */
  digest(): number;
  /** Eight lower-case hex digits, big-endian, or the base64 of the four big-endian bytes. */
  digest(encoding: 'hex' | 'base64'): string;
  /** The four bytes of the checksum, big-endian. */
  digest(encoding: 'buffer'): Buffer;
  /** An independent hash object with the same algorithm and state. */
  copy(): Hash;
}

/**
 * A new hash object for `algorithm`, starting from `initialState` (a previous
 * finished checksum) or from the start.
 */
export declare function createHash(algorithm: Algorithm, initialState?: number | null): Hash;

/** The algorithm names {@link createHash} accepts. */
export declare function getHashes(): Algorithm[];
