// `hwcrc/hash` in browsers and edge runtimes (the `browser` and `workerd`
// conditions): the hash object without Node.js streams, and the WHATWG
// stream side that Node.js has too. Uses the DOM's (or the runtime's) types
// for the streams, Blob, Response and Request.

/** The algorithms that {@link createHash} knows. */
export type Algorithm = 'crc32' | 'crc32c';

/** The encodings that `digest()` knows, besides none (the number). */
export type Encoding = 'hex' | 'base64' | 'buffer';

/** What a checksum stream takes: an ArrayBuffer, or the bytes under a TypedArray or DataView. */
export type ByteChunk = ArrayBufferView | ArrayBufferLike;

/** A running checksum, with the update() and digest() of the Node.js one. */
export declare class Hash {
  /**
   * @throws {TypeError} `ERR_INVALID_ARG_VALUE` for an unknown algorithm.
   * @throws {RangeError} `ERR_OUT_OF_RANGE` for an initial state that is not
   *   an integer from 0 to 4294967295.
   */
  constructor(algorithm: Algorithm, initialState?: number | null);
  readonly algorithm: Algorithm;
  /** Adds a string's UTF-8 bytes (the one encoding here) or the bytes of any TypedArray or DataView. */
  update(data: string, inputEncoding?: 'utf8' | 'utf-8'): this;
  update(data: ArrayBufferView): this;
  /** The checksum so far as a number, from 0 to 4294967295. Does not finish the hash. */
  digest(): number;
  /** Eight lower-case hex digits, big-endian, or the base64 of the four big-endian bytes. */
  digest(encoding: 'hex' | 'base64'): string;
  /** The four bytes of the checksum, big-endian. */
  digest(encoding: 'buffer'): Uint8Array;
  digest(encoding: Encoding): string | Uint8Array;
  digest(encoding?: Encoding): number | string | Uint8Array;
  /** An independent hash object with the same algorithm and state. */
  copy(): Hash;
}

/**
 * A TransformStream that passes every chunk on unchanged and, once the stream
 * has ended, gives the checksum of every byte that passed. A chunk that is not
 * bytes errors the stream with a TypeError (`ERR_INVALID_ARG_TYPE`), which
 * `digest()` then throws; before the end (or after an abort, a cancel or an
 * error from the source) `digest()` throws an Error with code
 * `HWCRC_STREAM_NOT_ENDED`.
 */
export interface ChecksumTransform<T extends ByteChunk = Uint8Array> extends TransformStream<T, T> {
  readonly algorithm: Algorithm;
  digest(): number;
  digest(encoding: 'hex' | 'base64'): string;
  digest(encoding: 'buffer'): Uint8Array;
  digest(encoding: Encoding): string | Uint8Array;
  digest(encoding?: Encoding): number | string | Uint8Array;
}

/** Anything {@link hashStream} reads: a byte stream, a Blob or File, or a Response or Request body. */
export type ByteSource = ReadableStream<ByteChunk> | Blob | Response | Request;

export declare function createHash(algorithm: Algorithm, initialState?: number | null): Hash;

/** A new pass-through checksum stream, starting as {@link createHash} does. */
export declare function createChecksumTransform<T extends ByteChunk = Uint8Array>(
  algorithm: Algorithm,
  initialState?: number | null,
): ChecksumTransform<T>;

/**
 * The hash object over all the bytes of `source`, read chunk by chunk, never
 * held whole. Rejects (and cancels the source) on a chunk that is not bytes.
 */
export declare function hashStream(algorithm: Algorithm, source: ByteSource, initialState?: number | null): Promise<Hash>;

/** The algorithm names {@link createHash} accepts. */
export declare function getHashes(): Algorithm[];
