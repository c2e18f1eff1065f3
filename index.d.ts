/**
 * CRC-32 (ISO-HDLC: the checksum of zlib, gzip and PNG) of `input`.
 *
 * @param input The bytes of a Uint8Array (a Buffer is one), read in place, or
 *   the UTF-8 bytes of a string.
 * @param initialState A previous result, to continue the checksum over joined
 *   data; absent, `undefined` or `null` means a fresh start.
 * @returns The checksum, an integer from 0 to 4294967295.
 * @throws {Error} with `code` "InvalidArg" when `input` is neither a
 *   Uint8Array nor a string, and "NumberExpected" when `initialState` is not a
 *   number.
 */
export declare function crc32(input: Uint8Array | string, initialState?: number | null): number;

/**
 * CRC-32C (Castagnoli: the checksum of iSCSI, ext4 and object store headers)
 * of `input`, with the same arguments, result and errors as {@link crc32}.
 */
export declare function crc32c(input: Uint8Array | string, initialState?: number | null): number;
