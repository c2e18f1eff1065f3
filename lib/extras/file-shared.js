'use strict';
// What the file engine's threads share: the layout of a job's shared memory
// and the reading of one part of a file, the same on every thread.
//
// A job is a file cut into parts ("pieces", read with positional reads, the
// last one to the end of the file however long it has become) or a list of
// small files cut into batches. Each part has an owner slot, claimed with a
// compare-and-swap so that exactly one thread reads it and the thread that
// holds it is known if that thread dies, and a status, stored last, after
// the checksum and the length.
const fs = require('node:fs');

// A read of 256 KiB stays in the core's own cache (1 MiB of L2 on Zen 5)
// for the checksum after it; on four threads over a cached 1 GiB it took
// 2-4 % less time than 128 KiB (the command's own thread reads 128 KiB at a
// time, as on one core).
const CHUNK_BYTES = 256 << 10;

const PENDING = 0;
const DONE = 1;
const FAILED = 2;
const SHORT = 3; // a piece before the last ended early: the file shrank
const CANCELLED = 4;
// A name of a names job left to the owner (not a regular file, or it did
// not open and read cleanly there).
const DEFER = -1;

const HEADER = 0; // Int32: [cancel, first unclaimed hint]

const align = (n) => (n + 7) & ~7;

// The byte size of a job's control memory for `count` parts (and `total`
// names).
function controlBytes(count, total = 0) {
  return align(8) + align(count * 4) * 3 + count * 8 + 8 + align(total * 4) + align(total);
}

// Typed views of a job's control memory, with the operations on it.
function layout(job) {
  const { control, count } = job;
  const total = job.total ?? 0;
  let at = 0;
  const next = (bytes) => {
    const start = at;
    at += align(bytes);
    return start;
  };
  const header = new Int32Array(control, next(8), 2);
  const owner = new Int32Array(control, next(count * 4), count);
  const status = new Int32Array(control, next(count * 4), count);
  const crc = new Uint32Array(control, next(count * 4), count);
  const length = new Float64Array(control, next(count * 8), count);
  const progress = new BigInt64Array(control, next(8), 1);
  const values = new Uint32Array(control, next(total * 4), total);
  const names = new Int8Array(control, next(total), total);
  let starts = null;
  if (job.kind === 'names') starts = new Uint32Array(job.starts);
  return {
    count,
    total,
    header,
    owner,
    status,
    crc,
    length,
    progress,
    values,
    names,
    starts,
    cancelled: () => Atomics.load(header, HEADER) !== 0,
    finish(part, record) {
      if (record !== null) {
        crc[part] = record.crc;
        length[part] = record.length;
      }
      Atomics.store(status, part, record === null || !record.short ? (record?.cancelled ? CANCELLED : DONE) : SHORT);
    },
    fail(part) {
      Atomics.store(status, part, FAILED);
    },
  };
}

// The first part nobody holds, now held by `me`; -1 when none is left or the
// job was cancelled.
function claim(view, me) {
  const { header, owner, count } = view;
  for (let part = Atomics.load(header, 1); part < count; part++) {
    if (Atomics.load(header, HEADER) !== 0) return -1;
    if (Atomics.compareExchange(owner, part, 0, me) === 0) {
      Atomics.store(header, 1, part + 1);
      return part;
    }
  }
  return -1;
}

// Where a piece starts and ends: the last one ends at the end of the file.
function pieceBounds(job, piece) {
  const start = piece * job.pieceBytes;
  return { start, end: piece === job.count - 1 ? Infinity : start + job.pieceBytes };
}

// Reads on from `cursor` ({ position, end, state, length }) for up to
// `chunks` reads; true once the piece is over (its end, the end of the file,
// or a cancelled job). Sets cursor.short when the file ended before `end`.
function readOn(job, view, cursor, fn, buffer, chunks = Infinity) {
  const size = buffer.length;
  for (let k = 0; k < chunks; k++) {
    if (view.cancelled()) {
      cursor.cancelled = true;
      return true;
    }
    const want = Math.min(size, cursor.end - cursor.position);
    if (want === 0) return true;
    const n = fs.readSync(job.fd, buffer, 0, want, cursor.position);
    if (n === 0) {
      cursor.short = cursor.end !== Infinity;
      return true;
    }
    cursor.state = fn(n === size ? buffer : buffer.subarray(0, n), cursor.state);
    cursor.position += n;
    cursor.length += n;
    Atomics.add(view.progress, 0, BigInt(n));
  }
  return false;
}

function readPiece(job, view, piece, fn, buffer) {
  const { start, end } = pieceBounds(job, piece);
  const cursor = { position: start, end, state: 0, length: 0, short: false, cancelled: false };
  readOn(job, view, cursor, fn, job.chunkBytes && job.chunkBytes < buffer.length ? buffer.subarray(0, job.chunkBytes) : buffer);
  return { crc: cursor.state, length: cursor.length, short: cursor.short, cancelled: cursor.cancelled };
}

// An error as a message can carry it, and back: Node's own keep their code,
// errno, syscall and message.
function errorRecord(err) {
  if (err === null || typeof err !== 'object') return { message: String(err) };
  return { message: String(err.message), code: err.code, errno: err.errno, syscall: err.syscall, name: err.name };
}

function errorFrom(record) {
  const err = new Error(record.message);
  for (const key of ['code', 'errno', 'syscall']) if (record[key] !== undefined) err[key] = record[key];
  return err;
}

module.exports = {
  CHUNK_BYTES,
  PENDING,
  DONE,
  FAILED,
  SHORT,
  CANCELLED,
  DEFER,
  controlBytes,
  layout,
  claim,
  pieceBounds,
  readOn,
  readPiece,
  errorRecord,
  errorFrom,
};
