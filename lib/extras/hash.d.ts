/// <reference types="node" />
import { Transform, Writable } from 'node:stream';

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
  /**
   * Adds the bytes of a TypedArray or DataView, or of a string in
   * `inputEncoding` (UTF-8 by default), as `write()` does.
   * @throws {TypeError} `ERR_UNKNOWN_ENCODING` for an encoding Buffer does not know.
   */
  update(data: string, inputEncoding?: BufferEncoding): this;
  update(data: NodeJS.ArrayBufferView): this;
  /** The checksum so far as a number, from 0 to 4294967295. Does not finish the hash. */
  digest(): number;
  /** Eight lower-case hex digits, big-endian, or the base64 of the four big-endian bytes. */
  digest(encoding: 'hex' | 'base64'): string;
  /** The four bytes of the checksum, big-endian. */
  digest(encoding: 'buffer'): Buffer;
  /** One of the above, for an encoding known only at run time. */
  digest(encoding: Encoding): string | Buffer;
  digest(encoding?: Encoding): number | string | Buffer;
  /** An independent hash object with the same algorithm and state. */
  copy(): Hash;
}

/**
 * A pass-through stream: every chunk written comes out unchanged, and
 * {@link ChecksumStream.digest} gives the checksum of the bytes that have
 * passed (of all of them once the stream has ended).
 */
export declare class ChecksumStream extends Transform {
  /** Throws as {@link Hash}'s constructor does. */
  constructor(algorithm: Algorithm, initialState?: number | null);
  readonly algorithm: Algorithm;
  /** As {@link Hash.digest}: the checksum of the bytes that have passed so far. */
  digest(): number;
  digest(encoding: 'hex' | 'base64'): string;
  digest(encoding: 'buffer'): Buffer;
  digest(encoding: Encoding): string | Buffer;
  digest(encoding?: Encoding): number | string | Buffer;
}

/**
 * A new hash object for `algorithm`, starting from `initialState` (a previous
 * finished checksum) or from the start.
 */
export declare function createHash(algorithm: Algorithm, initialState?: number | null): Hash;

/** A new pass-through checksum stream, starting as {@link createHash} does. */
export declare function createChecksumStream(algorithm: Algorithm, initialState?: number | null): ChecksumStream;

/** The algorithm names {@link createHash} accepts. */
export declare function getHashes(): Algorithm[];

/** What a checksum transform takes: an ArrayBuffer, or the bytes under a TypedArray or DataView. */
export type ByteChunk = ArrayBufferView | ArrayBufferLike;

/**
 * A WHATWG TransformStream that passes every chunk on unchanged and, once the
 * stream has ended, gives the checksum of every byte that passed, the same in
 * every runtime. A chunk that is not bytes errors the stream with a TypeError
 * (`ERR_INVALID_ARG_TYPE`), which `digest()` then throws; before the end (or
 * after an abort, a cancel or an error from the source) `digest()` throws an
 * Error with code `HWCRC_STREAM_NOT_ENDED`.
 */
export interface ChecksumTransform<T extends ByteChunk = Uint8Array> extends TransformStream<T, T> {
  readonly algorithm: Algorithm;
  digest(): number;
  digest(encoding: 'hex' | 'base64'): string;
  digest(encoding: 'buffer'): Buffer;
  digest(encoding: Encoding): string | Buffer;
  digest(encoding?: Encoding): number | string | Buffer;
}

/** Anything {@link hashStream} reads: a byte stream, a Blob or File, or a Response or Request body. */
export type ByteSource = ReadableStream<ByteChunk> | Blob | Response | Request;

/** A new pass-through checksum TransformStream, starting as {@link createHash} does. */
export declare function createChecksumTransform<T extends ByteChunk = Uint8Array>(
  algorithm: Algorithm,
  initialState?: number | null,
): ChecksumTransform<T>;

/**
 * A hash object over all the bytes of `source`, read chunk by chunk, never
 * held whole. Rejects (and cancels the source) on a chunk that is not bytes.
 */
export declare function hashStream(algorithm: Algorithm, source: ByteSource, initialState?: number | null): Promise<Hash>;
