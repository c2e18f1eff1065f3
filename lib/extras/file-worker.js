'use strict';
// A thread of the file engine (file-engine.js). It takes jobs as messages and
// claims their parts through the job's shared memory, as the other threads
// do, so a thread that starts late finds only what is left, or nothing. It
// reads into its own buffer with positional reads, and gives each part's
// checksum back in the shared memory, with a message to wake the owner.
const fs = require('node:fs');
const { parentPort, workerData } = require('node:worker_threads');
const { crc32, crc32c } = require('../checksum.js');
const { CHUNK_BYTES, DEFER, layout, claim, readPiece, errorRecord } = require('./file-shared.js');

const me = workerData.id;
const functions = { crc32, crc32c };
const buffer = Buffer.allocUnsafeSlow(CHUNK_BYTES);
const NONBLOCK = fs.constants.O_NONBLOCK ?? 0;

// A name of a names job as fs takes it (the same rule as the command's).
function nameAt(job, view, index) {
  const start = view.starts[index];
  const end = view.starts[index + 1];
  const name = Buffer.from(job.names, start, end - start).toString('latin1');
  if (name === '-') return null;
  return /[^ -~]/.test(name) ? Buffer.from(name, 'latin1') : name;
}

// One small file of a names job, whole, or DEFER: anything that is not a
// regular file that opens and reads cleanly is left to the owner, which
// treats it as it treats every input.
function checksumName(job, view, index, fn) {
  const name = nameAt(job, view, index);
  if (name === null) return DEFER;
  let fd;
  try {
    fd = fs.openSync(name, fs.constants.O_RDONLY | NONBLOCK);
  } catch {
    return DEFER;
  }
  try {
    if (!fs.fstatSync(fd).isFile()) return DEFER;
    let state = 0;
    for (;;) {
      const n = fs.readSync(fd, buffer, 0, CHUNK_BYTES, null);
      if (n === 0) return state;
      state = fn(n === CHUNK_BYTES ? buffer : buffer.subarray(0, n), state);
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
  for (let batch; (batch = claim(view, me)) >= 0; ) {
    const end = Math.min((batch + 1) * job.batch, view.total);
    for (let i = batch * job.batch; i < end; i++) {
      const result = checksumName(job, view, i, fn);
      if (result === DEFER) view.names[i] = DEFER;
      else view.values[i] = result;
    }
    view.finish(batch, null);
    parentPort.postMessage({ id: job.id, piece: batch });
  }
}

parentPort.on('message', (job) => {
  const view = layout(job);
  const fn = functions[job.algorithm];
  if (job.kind === 'names') runNames(job, view, fn);
  else runPieces(job, view, fn);
});

// The owner counts a thread as ready only when it has the functions.
parentPort.postMessage({ ready: true });
