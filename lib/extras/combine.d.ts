/**
 * The CRC-32 of A followed by B, from `a` = crc32(A), `b` = crc32(B) and
 * `lengthB`, the length of B in bytes (0 to 2^53 - 1). Takes time logarithmic
 * in `lengthB`.
 *
 * @throws {TypeError} `ERR_INVALID_ARG_TYPE` for an argument of the wrong type.
 * @throws {RangeError} `ERR_OUT_OF_RANGE` for a checksum outside 0 to
 *   4294967295 or a length outside 0 to 2^53 - 1.
 */
export declare function crc32Combine(a: number, b: number, lengthB: number | bigint): number;

/** The same as {@link crc32Combine}, for CRC-32C. */
export declare function crc32cCombine(a: number, b: number, lengthB: number | bigint): number;
