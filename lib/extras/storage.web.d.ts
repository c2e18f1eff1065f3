// `hwcrc/storage` in every runtime (the `browser` and `workerd` conditions
// give this file alone; Node.js adds lib/extras/storage.d.ts's stream). Uses
// the DOM's (or the runtime's) types for the web streams.

/** The algorithms here. */
export type Algorithm = 'crc32' | 'crc32c';

/** A finished checksum as a number, its four big-endian bytes, or their base64. */
export type ChecksumInput = number | string | ArrayBufferView;

/** A part of a multipart object: its checksum and its length in bytes. */
export interface Part {
  checksum: ChecksumInput;
  length: number | bigint;
}

/**
 * The AWS SDK for JavaScript v3's `Checksum` for CRC-32:
 * `new S3Client({ checksumAlgorithms })` uses it and {@link AwsCrc32c}.
 * digest() gives the four big-endian bytes and does not finish it.
 */
export declare class AwsCrc32 {
  /** The SDK may pass a secret; a CRC is never keyed, so it is ignored. */
  constructor(secret?: unknown);
  /** @throws {TypeError} `ERR_INVALID_ARG_TYPE` for anything but a TypedArray or DataView. */
  update(chunk: Uint8Array | ArrayBufferView): void;
  digest(): Promise<Uint8Array>;
  reset(): void;
  copy(): AwsCrc32;
  /** The checksum so far, from 0 to 4294967295. */
  valueOf(): number;
}

/** As {@link AwsCrc32}, for CRC-32C. */
export declare class AwsCrc32c {
  constructor(secret?: unknown);
  update(chunk: Uint8Array | ArrayBufferView): void;
  digest(): Promise<Uint8Array>;
  reset(): void;
  copy(): AwsCrc32c;
  valueOf(): number;
}

/** `{ CRC32: AwsCrc32, CRC32C: AwsCrc32c }`, the S3 client's `checksumAlgorithms` option. */
export declare const checksumAlgorithms: { readonly CRC32: typeof AwsCrc32; readonly CRC32C: typeof AwsCrc32c };

/** Google Cloud Storage's CRC32C validator, as {@link crc32cGenerator} makes it. */
export declare class Crc32cValidator {
  /** @throws {TypeError} `ERR_INVALID_ARG_VALUE` for a malformed checksum. */
  constructor(initial?: ChecksumInput | null);
  /** A validator that continues from `value`. */
  static from(value: ChecksumInput): Crc32cValidator;
  update(data: Uint8Array | ArrayBufferView): void;
  /** Whether the data so far has this checksum (base64, number, four bytes, or another validator); false for a malformed one. */
  validate(value: ChecksumInput | { toString(): string }): boolean;
  /** The base64 of the four big-endian bytes. */
  toString(): string;
  toJSON(): string;
  valueOf(): number;
}

/** GCS's `crc32cGenerator` option: `new Storage({ crc32cGenerator })`. */
export declare function crc32cGenerator(): Crc32cValidator;

/**
 * The checksum of the parts joined in order (S3's full-object checksum of a
 * multipart upload), as a number.
 * @throws {TypeError} `ERR_INVALID_ARG_VALUE` for no parts, or a malformed checksum.
 * @throws {RangeError} `ERR_OUT_OF_RANGE` for a length outside 0 to 2^53 - 1.
 */
export declare function combineParts(algorithm: Algorithm, parts: readonly Part[]): number;

/** {@link combineParts} as the header carries it: the base64 of the four big-endian bytes. */
export declare function fullObjectChecksum(algorithm: Algorithm, parts: readonly Part[]): string;

/** S3's composite checksum: the base64 CRC of the parts' raw checksums, then `-<parts>` (1 to 10000 parts). */
export declare function compositeChecksum(algorithm: Algorithm, parts: readonly (Part | { checksum: ChecksumInput } | ChecksumInput)[]): string;

/** The base64 of a checksum's four big-endian bytes. */
export declare function encodeChecksum(value: number): string;

/** A checksum from its number, four bytes or base64. */
export declare function decodeChecksum(input: ChecksumInput): number;

/** A checksum header's value: `parts` is the number of parts of a composite `<base64>-<parts>`, null otherwise. */
export declare function parseChecksumHeader(text: string): { checksum: number; parts: number | null };

/** `{ 'x-amz-checksum-crc32c': base64 }` (or `-crc32`); a string is taken as a header's value, composite or not. */
export declare function amzChecksumHeaders(algorithm: Algorithm, checksum: ChecksumInput): Record<string, string>;

/** Headers as a plain object (any case) or anything with `get(name)`, as `Headers` has. */
export type HeadersLike = Record<string, string | string[] | number | undefined> | { get(name: string): string | null | undefined };

/** The `x-amz-checksum-<algorithm>` header of `headers`, parsed, or null when it is absent. */
export declare function parseAmzChecksum(headers: HeadersLike, algorithm: Algorithm): { checksum: number; parts: number | null } | null;

/** `crc32c=<base64>`, with `,md5=<base64>` when an MD5 (base64) is given. */
export declare function googHashHeader(crc32c: ChecksumInput, md5?: string | null): string;

/** The crc32c (a number) and md5 (base64) of x-goog-hash values or of the headers they are in; null for one not there. */
export declare function parseGoogHash(input: string | readonly string[] | HeadersLike | null | undefined): {
  crc32c: number | null;
  md5: string | null;
};

/**
 * A pass-through TransformStream that errors at its end with an Error of
 * code `HWCRC_CHECKSUM_MISMATCH` (and `algorithm`, `expected`, `actual`)
 * when the data's checksum is not `expected`. Chunks must be bytes, as for
 * hwcrc/hash's checksum transform.
 */
export interface VerifyTransform<T extends ArrayBufferView | ArrayBufferLike = Uint8Array> extends TransformStream<T, T> {
  readonly algorithm: Algorithm;
  readonly expected: number;
  /** The checksum of the data, once the stream has ended (before, it throws `HWCRC_STREAM_NOT_ENDED`). */
  digest(): number;
}

/** @throws {TypeError} `ERR_INVALID_ARG_VALUE` for a composite or malformed `expected`. */
export declare function createVerifyTransform<T extends ArrayBufferView | ArrayBufferLike = Uint8Array>(
  algorithm: Algorithm,
  expected: ChecksumInput,
): VerifyTransform<T>;
