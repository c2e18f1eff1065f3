'use strict';
// Opens and reads files that the package itself depends on (a native binary,
// the WebAssembly build and its integrity record) only when they are regular
// files of a bounded size. The file is opened non-blocking, so a FIFO named
// in its place cannot stall the open, and judged by fstat on that descriptor,
// so what is read is what was checked. A refusal is an Error whose message
// says what the file is instead ("a FIFO, not a regular file", "larger than
// 67108864 bytes") and whose `reason` holds the same words.
const fs = require('node:fs');

// Windows has no O_NONBLOCK, and no FIFO at a path either.
const NONBLOCK = fs.constants.O_NONBLOCK ?? 0;

function kind(stat) {
  if (stat.isDirectory()) return 'a directory';
  if (stat.isFIFO()) return 'a FIFO';
  if (stat.isSocket()) return 'a socket';
  if (stat.isCharacterDevice()) return 'a character device';
  if (stat.isBlockDevice()) return 'a block device';
  return 'not a plain file';
}

function refusal(reason, code) {
  const error = new Error(reason);
  error.reason = reason;
  error.code = code;
  return error;
}

// { fd, size } of a regular file no larger than `limit` bytes, opened for
// reading; the caller closes fd. Throws a refusal otherwise.
function openRegularFile(file, limit) {
  let fd;
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | NONBLOCK);
  } catch (error) {
    if (error.code === 'ENOENT') throw refusal('not found', 'ENOENT');
    throw refusal(`cannot be read (${error.code ?? error.message})`, error.code);
  }
  try {
    const stat = fs.fstatSync(fd);
    if (!stat.isFile()) throw refusal(`${kind(stat)}, not a regular file`, 'HWCRC_NOT_REGULAR_FILE');
    if (stat.size > limit) throw refusal(`larger than ${limit} bytes`, 'HWCRC_FILE_TOO_LARGE');
    return { fd, size: stat.size };
  } catch (error) {
    fs.closeSync(fd);
    if (error.reason) throw error;
    throw refusal(`cannot be read (${error.code ?? error.message})`, error.code);
  }
}

// The whole of a regular file no larger than `limit` bytes, as a Buffer. A
// file that changes size while it is read is refused rather than half read.
function readRegularFile(file, limit) {
  const { fd, size } = openRegularFile(file, limit);
  try {
    const bytes = Buffer.alloc(size);
    let done = 0;
    while (done < size) {
      const n = fs.readSync(fd, bytes, done, size - done, done);
      if (n === 0) throw refusal('shrank while it was read', 'HWCRC_FILE_CHANGED');
      done += n;
    }
    return bytes;
  } catch (error) {
    if (error.reason) throw error;
    throw refusal(`cannot be read (${error.code ?? error.message})`, error.code);
  } finally {
    fs.closeSync(fd);
  }
}

module.exports = { openRegularFile, readRegularFile };
