'use strict';
// The command's two output streams, written with blocking writes to their
// descriptors, so that a failure comes back from the write that met it, as a
// value, instead of as an 'error' event some time later. Text is byte strings
// (one character a byte), so names that are not UTF-8 go out as they came.

const fs = require('node:fs');

// Standard output collects this much before a write: one write a line costs
// as much as the checksum of a small file.
const FLUSH_BYTES = 64 * 1024;

// A failure to write one of the streams. `closed` is a reader that went away.
class WriteError extends Error {
  constructor(cause) {
    super(cause.message);
    this.code = cause.code;
    this.closed = cause.code === 'EPIPE';
  }
}

const pause = new Int32Array(new SharedArrayBuffer(4));

function writeAll(fd, bytes) {
  let at = 0;
  while (at < bytes.length) {
    try {
      at += fs.writeSync(fd, bytes, at, bytes.length - at);
    } catch (err) {
      // A descriptor that a parent left non-blocking: wait for room.
      if (err.code === 'EAGAIN') {
        Atomics.wait(pause, 0, 0, 1);
        continue;
      }
      throw new WriteError(err);
    }
  }
}

class Output {
  #fd;
  #buffered;
  #pending = '';

  constructor(fd, { buffered }) {
    this.#fd = fd;
    this.#buffered = buffered;
  }

  // Throws a WriteError.
  write(text) {
    this.#pending += text;
    if (!this.#buffered || this.#pending.length >= FLUSH_BYTES) this.flush();
  }

  flush() {
    if (this.#pending === '') return;
    const bytes = Buffer.from(this.#pending, 'latin1');
    this.#pending = '';
    writeAll(this.#fd, bytes);
  }
}

module.exports = { Output, WriteError };
