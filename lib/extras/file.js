'use strict';
// The checksum of a whole regular file, by path or descriptor, computed off
// the caller's thread on the file engine's worker threads, in parallel
// pieces for a large file (file-engine.js). The command reads its files with
// the same engine.
const fs = require('node:fs');
const { invalidArgType, checkChecksum } = require('./errors.js');
const { crc32Combine, crc32cCombine } = require('./combine.js');

// A name is stat'ed before it is opened, and what is neither a regular file
// nor a directory is refused unopened: an open can have an effect of its own
// (a FIFO's lets a writer that waits in its open go on, to write into a pipe
// that nobody reads). The open is non-blocking all the same, for a name that
// changes between the two (the refusal then follows from fstat); a name
// that stat cannot take fails as its open fails, with Node's own error.
const OPEN_FLAGS = fs.constants.O_RDONLY | (fs.constants.O_NONBLOCK ?? 0);
const combiners = { crc32: crc32Combine, crc32c: crc32cCombine };

function kind(stat) {
  if (stat.isFIFO()) return 'a FIFO';
  if (stat.isSocket()) return 'a socket';
  if (stat.isCharacterDevice()) return 'a character device';
  if (stat.isBlockDevice()) return 'a block device';
  return 'not a plain file';
}

function notRegular(stat) {
  const err = new Error(`The file is ${kind(stat)}, not a regular file`);
  err.code = 'HWCRC_NOT_REGULAR_FILE';
  return err;
}

const call = (method, ...args) =>
  new Promise((resolve, reject) => fs[method](...args, (err, value) => (err ? reject(err) : resolve(value))));

function checkOptions(options) {
  if (options === undefined || options === null) return { signal: undefined, initialState: null };
  if (typeof options !== 'object') throw invalidArgType('options', 'of type object', options);
  const { signal, initialState } = options;
  if (signal !== undefined && (signal === null || typeof signal !== 'object' || typeof signal.aborted !== 'boolean' || typeof signal.addEventListener !== 'function')) {
    throw invalidArgType('options.signal', 'an instance of AbortSignal', signal);
  }
  if (initialState !== undefined && initialState !== null) checkChecksum('options.initialState', initialState);
  return { signal, initialState: initialState ?? null };
}

function checkFile(file) {
  if (typeof file === 'number') {
    if (!Number.isInteger(file) || file < 0 || file > 0x7fffffff) {
      const err = new RangeError(`The value of "fd" is out of range. It must be an integer >= 0 && <= 2147483647. Received ${file}`);
      err.code = 'ERR_OUT_OF_RANGE';
      throw err;
    }
    return;
  }
  if (typeof file === 'string' || file instanceof Uint8Array || file instanceof URL) return;
  throw invalidArgType('file', 'of type string or number or an instance of Buffer or URL', file);
}

async function checksumFile(algorithm, file, options) {
  checkFile(file);
  const { signal, initialState } = checkOptions(options);
  const engine = require('./file-engine.js');
  if (signal?.aborted) throw engine.abortError(signal);
  if (typeof file !== 'number') {
    const stat = await call('stat', file).catch(() => null);
    if (stat !== null && !stat.isFile() && !stat.isDirectory()) throw notRegular(stat);
    if (signal?.aborted) throw engine.abortError(signal);
  }
  const opened = typeof file === 'number' ? null : await call('open', file, OPEN_FLAGS);
  const fd = opened ?? file;
  try {
    if (signal?.aborted) throw engine.abortError(signal);
    const stat = await call('fstat', fd);
    // A directory fails as a read of it fails, with Node's own EISDIR.
    if (stat.isDirectory()) await call('read', fd, Buffer.alloc(1), 0, 1, 0);
    if (!stat.isFile()) throw notRegular(stat);
    const { crc, length } = await engine.checksumFd(fd, stat.size, algorithm, signal);
    return initialState === null ? crc : combiners[algorithm](initialState, crc, length);
  } finally {
    if (opened !== null) await call('close', opened);
  }
}

const crc32File = (file, options) => checksumFile('crc32', file, options);
const crc32cFile = (file, options) => checksumFile('crc32c', file, options);
Object.defineProperty(crc32File, 'name', { value: 'crc32File' });
Object.defineProperty(crc32cFile, 'name', { value: 'crc32cFile' });

module.exports = { crc32File, crc32cFile };
