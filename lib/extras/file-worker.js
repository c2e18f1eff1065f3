'use strict';
// A thread of the file engine (file-engine.js). It takes jobs as messages and
// claims their parts through the job's shared memory, as the other threads
// do, so a thread that starts late finds only what is left, or nothing. It
// reads into its own buffer with positional reads, and gives each part's
// checksum back in the shared memory, with a message to wake the owner.
const fs = require('node:fs');
const { parentPort, workerData } = require('node:worker_threads');

// The native binary that the caller's thread chose, opened straight (a thread
// needs none of the choosing, nor the short-input path: its inputs are
// chunks); the package's functions where that is WebAssembly.
function load(file) {
  if (file) {
    const module = { exports: {} };
    process.dlopen(module, file);
    return module.exports;
  }
  return require('../checksum.js');
}
const { CHUNK_BYTES, DEFER, layout, claim, readPiece, errorRecord } = require('./file-shared.js');

const me = workerData.id;
// Set by the first message, which names the binary (the owner chooses it
// while this thread starts).
let functions = null;
const buffer = Buffer.allocUnsafeSlow(CHUNK_BYTES);
const NONBLOCK = fs.constants.O_NONBLOCK ?? 0;
const STAT_OPTIONS = { throwIfNoEntry: false };

// A name of a names job as fs takes it (the same rule as the command's).
function nameAt(view, index) {
  const name = view.text.toString('latin1', view.starts[index], view.starts[index + 1]);
  if (name === '-') return null;
  return /[^ -~]/.test(name) ? Buffer.from(name, 'latin1') : name;
}

// One small file of a names job, whole, or DEFER: anything that is not a
// regular file, or does not open and read cleanly here, is left to the
// owner, which treats it as it treats every input.
//
// What is not a regular file is never opened here: an open can have an
// effect of its own (a FIFO's open for reading lets a writer that waits in
// its open go on, and a writer that has written and closed before the
// owner opens the FIFO again leaves the owner's open waiting for ever). So
// each name is stat'ed first, which costs about 1.5 us (a third of a small
// file's open, read and close on one thread; 5-8 % of a run over 20,000
// small files on four), and pays part of that back: a regular file's read
// that gives less than asked, at or past the size that stat gave, has met
// the end, with no second read to see it (a size of 0, as files in /proc
// give, is read to a read of 0 bytes as before). The reads are positional
// and the open non-blocking all the same, for a name that changed between
// the stat and the open.
function checksumName(view, index, fn) {
  const name = nameAt(view, index);
  if (name === null) return DEFER;
  let fd;
  let size;
  try {
    const stat = fs.statSync(name, STAT_OPTIONS);
    if (stat === undefined || !stat.isFile()) return DEFER;
    size = stat.size;
    fd = fs.openSync(name, fs.constants.O_RDONLY | NONBLOCK);
  } catch {
    return DEFER;
  }
  try {
    let state = 0;
    for (let position = 0; ; ) {
      const n = fs.readSync(fd, buffer, 0, CHUNK_BYTES, position);
      if (n === 0) return state;
      state = fn(n === CHUNK_BYTES ? buffer : buffer.subarray(0, n), state);
      position += n;
      if (n < CHUNK_BYTES && size > 0 && position >= size) return state;
    }
  } catch {
    return DEFER;
  } finally {
    fs.closeSync(fd);
  }
}

function runPieces(job, view, fn) {
  for (let piece; (piece = claim(view, me)) >= 0; ) {
    let record;
    try {
      record = readPiece(job, view, piece, fn, buffer);
    } catch (err) {
      view.fail(piece);
      parentPort.postMessage({ id: job.id, piece, error: errorRecord(err) });
      continue;
    }
    view.finish(piece, record);
    parentPort.postMessage({ id: job.id, piece });
  }
}

function runNames(job, view, fn) {
  view.text = Buffer.from(job.names);
  for (let batch; (batch = claim(view, me)) >= 0; ) {
    const end = Math.min((batch + 1) * job.batch, view.total);
    for (let i = batch * job.batch; i < end; i++) {
      const result = checksumName(view, i, fn);
      if (result === DEFER) view.names[i] = DEFER;
      else view.values[i] = result;
    }
    view.finish(batch, null);
    parentPort.postMessage({ id: job.id, piece: batch });
  }
}

parentPort.on('message', (job) => {
  if (functions === null) {
    const { crc32, crc32c } = load(job.addon);
    functions = { crc32, crc32c };
    // The owner counts a thread as ready only when it has the functions.
    parentPort.postMessage({ ready: true });
    return;
  }
  const view = layout(job);
  const fn = functions[job.algorithm];
  if (job.kind === 'names') runNames(job, view, fn);
  else runPieces(job, view, fn);
  // The owner's last job: the thread ends now, beside the owner's own work,
  // rather than at the process's exit, which would wait for it.
  if (job.last) process.exit(0);
});

