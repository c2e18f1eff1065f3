'use strict';
// The file engine: the checksum of a file in parallel pieces, joined with CRC
// combination, or of many small files by several threads, on a pool of
// worker threads (file-worker.js) that is started on first use and never
// keeps the process alive.
//
// Threads take work by claiming it in a job's shared memory
// (file-shared.js), not by being handed it, because a thread takes 20-30 ms
// to start: the caller's thread can work from the start (the command's does)
// and a thread that comes late takes only what is left. Memory stays
// bounded: one read buffer of CHUNK_BYTES a thread, the job's control memory
// (a few words a piece or a name), and the threads themselves.
const path = require('node:path');
const { Worker, SHARE_ENV } = require('node:worker_threads');
const shared = require('./file-shared.js');
const { usableCores } = require('./file-cores.js');

const { PENDING, DONE, FAILED, SHORT, CANCELLED, DEFER } = shared;
// CRC combination, loaded with the first file in pieces (a names job has no
// use for it).
let combiners = null;
function combinerOf(algorithm) {
  if (combiners === null) {
    const { crc32Combine, crc32cCombine } = require('./combine.js');
    combiners = { crc32: crc32Combine, crc32c: crc32cCombine };
  }
  return combiners[algorithm];
}
const CALLER = 0x40000000; // the owner id of the caller's own thread

// The sizes that decide the work's shape. The command and the tests may
// change them; each job takes them when it starts.
const tuning = {
  // The threads to use: 0 for as many as there are cores to run on.
  threads: 0,
  // At most this many threads read at once, the caller's included: the
  // memory's bandwidth, not the cores, is the bound beyond.
  maxThreads: 4,
  // A file is cut into pieces only from this size; a piece is never smaller
  // than pieceBytes, and a file gives about piecesPerThread pieces a thread,
  // so that the last one to finish keeps the others waiting briefly.
  splitBytes: 64 << 20,
  pieceBytes: 8 << 20,
  piecesPerThread: 16,
  // A read's size (the threads' buffers hold CHUNK_BYTES).
  chunkBytes: shared.CHUNK_BYTES,
  // Names a thread claims at once in a names job.
  batch: 32,
  // A names job of fewer names takes a thread fewer where the pool would
  // take every core (nameThreadCount).
  fewerThreadsBelow: 65536,
};

// Deno gives each worker its own table of open files, so a descriptor
// opened on one thread means nothing on another (EBADF): there the caller's
// thread does all the reading.
const threadsShareFiles = typeof process.versions?.deno !== 'string';

const threadCount = () => (threadsShareFiles ? Math.min(tuning.threads || usableCores(), tuning.maxThreads) : 1);

// The threads of a names job of `total` names: one fewer where the pool
// would take every core and that leaves two or more, unless the job is
// long. A thread new to Node.js's file calls runs them slowly until V8 has
// compiled them, which it does on threads of its own that a pool on every
// core keeps waiting: on four cores, three threads took 5-8 % less time
// than four over 20,000 small files, and 11 % more over 200,000.
function nameThreadCount(total) {
  const threads = threadCount();
  const fewer = !tuning.threads && threads > 2 && threads === usableCores() && total < tuning.fewerThreadsBelow;
  return fewer ? threads - 1 : threads;
}

function coded(code, message) {
  const err = new Error(message);
  err.code = code;
  return err;
}

const workerExited = (code) =>
  coded('HWCRC_WORKER_EXITED', `A worker thread of hwcrc/file stopped (exit code ${code}) before it finished its part of the file`);

// One job: its message (what the threads are sent), its shared memory, the
// errors that came with messages, and the caller's waits on it.
class Job {
  constructor(message) {
    this.message = message;
    this.view = shared.layout(message);
    this.errors = new Map();
    this.waiters = [];
  }

  settled(part) {
    return Atomics.load(this.view.status, part) !== PENDING;
  }

  // Every part claimed is settled (unclaimed parts of a cancelled job stay
  // so: no thread will take them).
  released() {
    const { owner, count } = this.view;
    for (let part = 0; part < count; part++) {
      if (!this.settled(part) && Atomics.load(owner, part) !== 0) return false;
    }
    return true;
  }

  allSettled() {
    for (let part = 0; part < this.view.count; part++) if (!this.settled(part)) return false;
    return true;
  }

  // Resolves once `predicate` holds, checked now and at each message.
  until(predicate) {
    if (predicate()) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push({ predicate, resolve }));
  }

  wake() {
    if (this.waiters.length === 0) return;
    this.waiters = this.waiters.filter((w) => {
      if (!w.predicate()) return true;
      w.resolve();
      return false;
    });
  }

  cancel() {
    Atomics.store(this.view.header, 0, 1);
  }

  // The parts that `id` held and had not settled fail: that thread is gone.
  lost(id, err) {
    const { owner, status, count } = this.view;
    for (let part = 0; part < count; part++) {
      if (Atomics.load(owner, part) === id && Atomics.load(status, part) === PENDING) {
        this.errors.set(part, err);
        Atomics.store(status, part, FAILED);
      }
    }
  }

  claim() {
    return shared.claim(this.view, CALLER);
  }
}

class Pool {
  workers = new Set();
  jobs = new Map();
  lastId = 0;
  startFailure = null;
  addon = undefined;

  constructor(file = path.join(__dirname, 'file-worker.js')) {
    this.file = file;
  }

  // At least `count` threads, each given the native binary that this thread
  // chose (none: WebAssembly, which each thread loads for itself). A thread
  // takes 20-30 ms to start, and choosing the binary here a few: the
  // threads are started first, and told which binary in their first
  // message, which waits for them.
  grow(count) {
    const fresh = [];
    while (this.workers.size < count && this.startFailure === null) fresh.push(this.spawn());
    if (this.addon === undefined) {
      let addon;
      try {
        addon = require('../backend/select.js').selected().file ?? null;
      } catch (err) {
        // No backend: the threads go, and the caller has the reason.
        for (const worker of fresh) {
          worker.dropped = true;
          this.workers.delete(worker);
          worker.terminate();
        }
        throw err;
      }
      this.addon = addon;
      for (const worker of fresh) this.setUp(worker);
    }
  }

  // The thread's first message, the binary to open, and then the jobs that
  // came before it.
  setUp(worker) {
    worker.postMessage({ addon: this.addon });
    for (const message of worker.queued) worker.postMessage(message);
    worker.queued = null;
  }

  spawn() {
    const id = ++this.lastId;
    // The thread closes every descriptor it opens itself: Node.js need not
    // track them (which costs every open and close); it reads no variable.
    const worker = new Worker(this.file, { workerData: { id }, env: SHARE_ENV, trackUnmanagedFds: false });
    worker.id = id;
    worker.ready = false;
    worker.load = 0;
    worker.queued = [];
    worker.on('message', (message) => {
      if (message.ready) {
        worker.ready = true;
        return;
      }
      const job = this.jobs.get(message.id);
      if (job === undefined) return;
      if (message.error) job.errors.set(message.piece, shared.errorFrom(message.error));
      job.wake();
    });
    worker.on('error', (err) => {
      worker.failure = err;
    });
    worker.on('exit', (code) => this.exited(worker, code));
    // After the listeners: adding one takes a new reference. A thread keeps
    // the process alive only while there is a job in hand.
    if (this.jobs.size === 0) worker.unref();
    this.workers.add(worker);
    if (this.addon !== undefined) this.setUp(worker);
    // A thread that comes late still gets the jobs in hand.
    for (const job of this.jobs.values()) if (job.message.count > 1 || job.helped) this.post(worker, job);
    return worker;
  }

  exited(worker, code) {
    if (worker.dropped) return;
    this.workers.delete(worker);
    const err = worker.failure && worker.failure.code ? worker.failure : workerExited(code);
    if (!worker.ready && code !== 0 && this.startFailure === null) {
      this.startFailure = coded('HWCRC_WORKER_FAILED', `A worker thread of hwcrc/file failed to start: ${worker.failure?.message ?? `exit code ${code}`}`);
    }
    for (const job of this.jobs.values()) {
      job.lost(worker.id, err);
      job.wake();
    }
    // Jobs that only the pool's threads work on need a thread left.
    const alone = [...this.jobs.values()].filter((job) => !job.helped);
    if (alone.length === 0) return;
    if (this.startFailure === null) {
      const replacement = this.spawn();
      for (const job of alone) if (job.message.count === 1 && !job.allSettled()) this.post(replacement, job);
      return;
    }
    if (this.workers.size === 0) {
      for (const job of alone) {
        job.failure = this.startFailure;
        job.wake();
      }
    }
  }

  post(worker, job) {
    if (worker.queued !== null) worker.queued.push(job.message);
    else worker.postMessage(job.message);
  }

  // Sends a job to the threads: a job of one part to the least loaded one,
  // any other to all.
  submit(message, helped) {
    message.id = ++this.lastId;
    const job = new Job(message);
    job.helped = helped;
    if (this.jobs.size === 0) {
      for (const worker of this.workers) worker.ref();
      // A call waits on its threads' messages, and a thread's own reference
      // can lapse while it starts or ends (slowly, under an emulator): this
      // keeps the process alive until the jobs are done, and looks at the
      // shared memory now and then, so that a wake-up that never came
      // leaves no job waiting on parts that are done.
      this.keepAlive = setInterval(() => {
        for (const inHand of this.jobs.values()) inHand.wake();
      }, 100);
    }
    this.jobs.set(message.id, job);
    if (message.count === 1 && !helped) {
      let best = null;
      for (const worker of this.workers) if (best === null || worker.load < best.load) best = worker;
      if (best) {
        best.load++;
        job.assigned = best;
        this.post(best, job);
      }
    } else {
      for (const worker of this.workers) this.post(worker, job);
    }
    return job;
  }

  done(job) {
    if (!this.jobs.delete(job.message.id)) return;
    if (job.assigned) job.assigned.load--;
    if (this.jobs.size === 0) {
      for (const worker of this.workers) worker.unref();
      clearInterval(this.keepAlive);
    }
  }
}

let pool = null;
const thePool = () => (pool ??= new Pool());

// How a file of `size` bytes is cut for `threads` threads, the first piece
// at least `first` bytes.
function pieceLayout(size, threads, first) {
  if (threads < 2 || size < tuning.splitBytes) return { count: 1, pieceBytes: Math.max(size, 1) };
  const chunk = tuning.chunkBytes;
  let pieceBytes = Math.max(tuning.pieceBytes, first, Math.ceil(size / (threads * tuning.piecesPerThread)));
  pieceBytes = Math.ceil(pieceBytes / chunk) * chunk;
  return { count: Math.max(1, Math.ceil(size / pieceBytes)), pieceBytes };
}

// Starts the pieces of `fd` (`size` bytes by fstat) on the pool. With
// `helped`, the caller's thread works too (it holds piece 0 from the start,
// having read `first` bytes of it) and the pool has a thread fewer.
function startPieces(fd, size, algorithm, helped, first = 0, last = false) {
  const threads = threadCount();
  const workers = helped ? threads - 1 : threads;
  const { count, pieceBytes } = pieceLayout(size, threads, first);
  const message = { kind: 'pieces', fd, algorithm, count, pieceBytes, chunkBytes: tuning.chunkBytes, last, control: null };
  message.control = new SharedArrayBuffer(shared.controlBytes(count));
  const p = thePool();
  if (helped) {
    new Int32Array(message.control, 8, count)[0] = CALLER;
    Atomics.store(new Int32Array(message.control, 0, 2), 1, 1);
  }
  if (count > 1 || !helped) p.grow(workers);
  return p.submit(message, helped);
}

// The result of a settled pieces job: { crc, length }, or { short: true }
// when the file shrank under the pieces. Throws the error of the first part
// that failed.
function piecesResult(job) {
  const { view } = job;
  if (job.failure) throw job.failure;
  const combine = view.count > 1 ? combinerOf(job.message.algorithm) : null;
  let crc = 0;
  let length = 0;
  for (let part = 0; part < view.count; part++) {
    const status = Atomics.load(view.status, part);
    if (status === FAILED) throw job.errors.get(part) ?? workerExited('unknown');
    if (status === SHORT) return { short: true };
    if (status !== DONE) throw new Error(`hwcrc/file: piece ${part} ended in state ${status}`);
    crc = part === 0 ? view.crc[0] : combine(crc, view.crc[part], view.length[part]);
    length += view.length[part];
  }
  return { crc, length };
}

// The caller's thread at work on a helped job: claims pieces and reads them
// `chunks` reads at a time, calling `turn` between (it may return a
// promise: the event loop's turn). Gives what piecesResult gives.
async function helpPieces(job, fn, buffer, first, turn, chunks) {
  if (job.message.chunkBytes < buffer.length) buffer = buffer.subarray(0, job.message.chunkBytes);
  for (let part = 0; part >= 0; part = job.claim()) {
    const bounds = shared.pieceBounds(job.message, part);
    const cursor =
      part === 0 && first
        ? { position: first.length, end: bounds.end, state: first.state, length: first.length, short: false }
        : { position: bounds.start, end: bounds.end, state: 0, length: 0, short: false };
    if (part === 0 && first) Atomics.add(job.view.progress, 0, BigInt(first.length));
    while (!shared.readOn(job.message, job.view, cursor, fn, buffer, chunks)) await turn();
    job.view.finish(part, { crc: cursor.state, length: cursor.length, short: cursor.short });
    job.wake();
  }
  await job.until(() => job.allSettled() || job.failure !== undefined);
  return piecesResult(job);
}

// Bytes read so far by all the job's threads.
const bytesDone = (job) => Number(Atomics.load(job.view.progress, 0));

// The checksum of the regular file open at `fd` (`size` bytes by fstat) on
// the caller's thread and the pool's: the caller has read `first.length`
// bytes from the start, to `first.state`, and reads on `chunks` reads at a
// time, calling `turn(bytes)` between (bytes: the count read so far by all;
// it may give a promise, the event loop's turn). A file that shrank under
// the pieces is read again from its start in one; one that grew is read to
// its end, as a read to the end would. `last`: the pool's threads end after
// it (the caller has no more work for them). Gives the checksum.
async function helpFile(fd, size, fn, algorithm, first, turn, chunks, buffer, last = false) {
  let job = startPieces(fd, size, algorithm, true, first.length, last);
  const step = () => turn(bytesDone(job));
  try {
    let result = await helpPieces(job, fn, buffer, first, step, chunks);
    if (result.short) {
      thePool().done(job);
      job = startPieces(fd, 0, algorithm, true);
      result = await helpPieces(job, fn, buffer, null, step, chunks);
    }
    // The last of the threads' bytes counted, as a read to the end counts them.
    await step();
    return result.crc;
  } finally {
    thePool().done(job);
  }
}

function abortError(signal) {
  const err = new Error('The operation was aborted', { cause: signal.reason });
  err.name = 'AbortError';
  err.code = 'ABORT_ERR';
  return err;
}

// The checksum of the regular file open at `fd` (`size` bytes by fstat),
// from its start, on the pool's threads alone: { crc, length }. A file that
// shrank while its pieces were read is read again in one piece.
async function checksumFd(fd, size, algorithm, signal) {
  if (!threadsShareFiles) return readAlone(fd, algorithm, signal);
  for (let pieces = true; ; pieces = false) {
    const job = startPieces(fd, pieces ? size : 0, algorithm, false);
    const onAbort = () => {
      job.cancel();
      job.wake();
    };
    signal?.addEventListener('abort', onAbort, { once: true });
    try {
      await job.until(() => job.allSettled() || job.failure !== undefined || (job.view.cancelled() && job.released()));
      if (job.view.cancelled()) throw abortError(signal);
      const result = piecesResult(job);
      if (!result.short) return result;
    } finally {
      signal?.removeEventListener('abort', onAbort);
      thePool().done(job);
    }
  }
}

// The checksum of the file open at `fd`, from its start to its end, read on
// the caller's thread a chunk at a time between turns of the event loop:
// { crc, length }. For where the threads cannot read the caller's files.
async function readAlone(fd, algorithm, signal) {
  const fs = require('node:fs');
  const fn = require('../checksum.js')[algorithm];
  const buffer = Buffer.allocUnsafe(tuning.chunkBytes);
  const read = (position) => new Promise((resolve, reject) => {
    fs.read(fd, buffer, 0, buffer.length, position, (err, n) => (err ? reject(err) : resolve(n)));
  });
  for (let state = 0, length = 0; ; ) {
    if (signal?.aborted) throw abortError(signal);
    const n = await read(length);
    if (signal?.aborted) throw abortError(signal);
    if (n === 0) return { crc: state, length };
    state = fn(n === buffer.length ? buffer : buffer.subarray(0, n), state);
    length += n;
  }
}

// The threads that a names job of the caller's of `total` names will want
// (or with `pieces`, a file in pieces), started ahead.
const prestart = (total, pieces = false) => thePool().grow((pieces ? threadCount() : nameThreadCount(total)) - 1);

// A names job: `names` (byte strings) checksummed by the pool's threads in
// batches while the caller's thread claims batches too. The caller reads
// results with namesResult.
function startNames(names, algorithm, last = false) {
  const total = names.length;
  // Byte strings: one byte a character, so the names go in with one write.
  const starts = new Uint32Array(new SharedArrayBuffer((total + 1) * 4));
  let at = 0;
  for (let i = 0; i < total; i++) {
    starts[i] = at;
    at += names[i].length;
  }
  starts[total] = at;
  const text = Buffer.from(new SharedArrayBuffer(Math.max(at, 1)));
  text.latin1Write(names.join(''), 0);
  const batch = tuning.batch;
  const count = Math.ceil(total / batch);
  const message = { kind: 'names', algorithm, count, total, batch, last, names: text.buffer, starts: starts.buffer, control: null };
  message.control = new SharedArrayBuffer(shared.controlBytes(count, total));
  const p = thePool();
  p.grow(nameThreadCount(total) - 1);
  return p.submit(message, true);
}

// What a pool thread made of name `index` of a settled batch: its checksum,
// or DEFER (the caller's to do, as it does any input).
function nameResult(job, index) {
  const batch = Math.floor(index / job.message.batch);
  if (Atomics.load(job.view.status, batch) !== DONE || job.view.names[index] === DEFER) return DEFER;
  return job.view.values[index];
}

module.exports = {
  tuning,
  usableCores,
  threadCount,
  nameThreadCount,
  startPieces,
  helpPieces,
  helpFile,
  piecesResult,
  checksumFd,
  startNames,
  prestart,
  nameResult,
  bytesDone,
  abortError,
  done: (job) => thePool().done(job),
  // For the tests: the pool, to stop its threads, or another one.
  pool: thePool,
  Pool,
  usePool: (other) => {
    pool = other;
  },
  CANCELLED,
  DEFER,
};
