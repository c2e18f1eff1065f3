/// <reference types="node" />
import { PathLike } from 'node:fs';

/** What {@link crc32File} and {@link crc32cFile} take besides the file. */
export interface FileChecksumOptions {
  /** Stops the call: it rejects with an `AbortError` once no thread reads the file any more. */
  signal?: AbortSignal;
  /** A previous result, to continue the checksum over the file, as `crc32(data, initialState)` does. */
  initialState?: number | null;
}

/**
 * The CRC-32 of a whole regular file, given by path or by an open
 * descriptor (read from its start with positional reads; its position does
 * not move), computed on worker threads, a large file in pieces on several.
 * A file that grows while it is read is read to its end.
 *
 * Rejects with Node's own errors for the file (`ENOENT`, `EACCES`, `EISDIR`
 * ...), or one with a `code`:
 * - `HWCRC_NOT_REGULAR_FILE` for a FIFO, socket or device;
 * - `HWCRC_WORKER_EXITED` when a thread stopped before it finished its part;
 * - `HWCRC_WORKER_FAILED` when no thread could start;
 * - `ERR_INVALID_ARG_TYPE` / `ERR_OUT_OF_RANGE` for a bad argument;
 * - `ABORT_ERR` (an `AbortError`, its `cause` the signal's reason) once aborted.
 */
export declare function crc32File(file: PathLike | number, options?: FileChecksumOptions): Promise<number>;

/** The same as {@link crc32File}, for CRC-32C. */
export declare function crc32cFile(file: PathLike | number, options?: FileChecksumOptions): Promise<number>;
