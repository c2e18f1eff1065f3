'use strict';
// The command's two output streams, written with blocking writes to their
// descriptors, so that a failure comes back from the write that met it, as a
// value, instead of as an 'error' event some time later. Text is byte strings
// (one character a byte), so names that are not UTF-8 go out as they came.

const fs = require('node:fs');

// Standard output collects this much before a write: one write a line costs
// as much as the checksum of a small file.
const FLUSH_BYTES = 64 * 1024;

// A write to a pipe of at most PIPE_BUF bytes goes in whole or waits; a
// longer one is split when the reader lags, and a signal that ends the
// process while it waits leaves the part written. To a pipe or a socket the
// collected lines go out in writes of whole lines of at most this many
// bytes, so whatever ends the command leaves only whole lines there, as on a
// file (where a write is never cut). A line longer than this cannot go in
// whole: it is written by itself, right after a whole line, so it is the
// only one that a signal can cut.
const PIPE_BUF = process.platform === 'linux' ? 4096 : 512;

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

// Writes `bytes`, whole lines, in pieces of whole lines of at most `most`
// bytes each where the lines allow.
function writeLines(fd, bytes, most) {
  for (let start = 0; start < bytes.length; ) {
    let end = bytes.length;
    if (end - start > most) {
      const newline = bytes.lastIndexOf(10, start + most - 1);
      if (newline >= start) end = newline + 1;
      else {
        const longEnd = bytes.indexOf(10, start + most);
        if (longEnd >= 0) end = longEnd + 1;
      }
    }
    writeAll(fd, start === 0 && end === bytes.length ? bytes : bytes.subarray(start, end));
    start = end;
  }
}

// PIPE_BUF for a pipe or a socket, 0 (no limit) for anything else.
function atomicLimit(fd) {
  try {
    const stat = fs.fstatSync(fd);
    return stat.isFIFO() || stat.isSocket() ? PIPE_BUF : 0;
  } catch {
    return 0;
  }
}

class Output {
  #fd;
  #buffered;
  #pending = '';
  #atomic = -1;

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
    if (this.#atomic < 0) this.#atomic = atomicLimit(this.#fd);
    if (this.#atomic === 0) writeAll(this.#fd, bytes);
    else writeLines(this.#fd, bytes, this.#atomic);
  }
}

module.exports = { Output, WriteError };
