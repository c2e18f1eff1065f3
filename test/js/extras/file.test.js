'use strict';
// hwcrc/file and the file engine under it, which the command shares: every
// result in pieces or on other threads equals the one-thread checksum and an
// independent one, at sizes on each side of every boundary; files that
// change size under the pieces; inputs that are not regular files; threads
// that fail or stop; and aborted calls.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawnSync } = require('node:child_process');
const { setTimeout: sleep } = require('node:timers/promises');
const { reference } = require('../../shared/reference.js');
const { Random, seed } = require('../../shared/random.js');

const root = path.resolve(__dirname, '../../..');
const hwcrc = require(root);
const { crc32File, crc32cFile } = require(path.join(root, 'lib/extras/file.js'));
const engine = require(path.join(root, 'lib/extras/file-engine.js'));
const { main, sharing } = require(path.join(root, 'lib/cli/main.js'));

const oracles = {
  crc32: typeof zlib.crc32 === 'function' ? (b) => zlib.crc32(b) : (b) => reference.crc32(b),
  crc32c: (b) => reference.crc32c(b),
};
const files = { crc32: crc32File, crc32c: crc32cFile };
const random = new Random(seed);
const bytesOf = (n) => Buffer.from(random.bytes(n));

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-file-'));
test.after(() => {
  try {
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5 });
  } catch (err) {
    // A thread terminated in the middle of a file (as two tests do) leaves
    // its descriptor open for the process's life, and Windows deletes no
    // open file: the folder stays there until the process ends.
    if (process.platform !== 'win32') throw err;
  }
});
const write = (name, bytes) => {
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
};

// Small pieces, so that every boundary is a few hundred kilobytes in, and
// four threads whatever the machine has. Each case puts back what it changed.
const saved = { ...engine.tuning };
function tune(t, values) {
  Object.assign(engine.tuning, { threads: 4, maxThreads: 4, ...values });
  t.after(() => Object.assign(engine.tuning, saved));
}

const KiB = 1024;
// Deno's threads cannot read the caller's open files: there the caller's
// thread reads alone, and what only threads do is not there to test.
// Under user-mode emulation of another architecture (qemu, where the suites
// set HWCRC_NODE_WRAPPER), a thread of Node.js 20.11 was seen to wait for
// ever on its first job: the threads are tested on the native hosts.
const emulated = process.env.HWCRC_NODE_WRAPPER !== undefined && process.arch !== 'x64' && 'threads are tested on native hosts';
const noThreads = (typeof process.versions.deno === 'string' && "Deno: the threads cannot share the caller's open files") || emulated;
const SMALL = { splitBytes: 256 * KiB, pieceBytes: 64 * KiB, piecesPerThread: 1000, chunkBytes: 16 * KiB };

test('results in pieces equal the one-thread CRC and the reference on each side of every boundary', { skip: emulated }, async (t) => {
  tune(t, SMALL);
  const sizes = [0, 1, 16 * KiB - 1, 16 * KiB + 1];
  for (const at of [256 * KiB, 320 * KiB, 384 * KiB, 448 * KiB]) sizes.push(at - 1, at, at + 1);
  for (const size of sizes) {
    const bytes = bytesOf(size);
    const file = write(`sized-${size}`, bytes);
    for (const algorithm of ['crc32', 'crc32c']) {
      const expected = hwcrc[algorithm](bytes);
      assert.equal(expected, oracles[algorithm](bytes), `one thread, ${size} bytes`);
      assert.equal(await files[algorithm](file), expected, `${algorithm} of ${size} bytes by path`);
      const fd = fs.openSync(file, 'r');
      try {
        assert.equal(await files[algorithm](fd, { initialState: 0x12345678 }), hwcrc[algorithm](bytes, 0x12345678), `${algorithm} of ${size} bytes by fd, continued`);
      } finally {
        fs.closeSync(fd);
      }
    }
  }
});

test('a file that shrank or grew under its pieces is read to its end', { skip: emulated }, async (t) => {
  tune(t, SMALL);
  const bytes = bytesOf(400 * KiB);
  const file = write('changed', bytes);
  const fd = fs.openSync(file, 'r');
  t.after(() => fs.closeSync(fd));
  // The size that fstat gave before the file changed: larger (it shrank,
  // pieces past its end come back short) or smaller (it grew).
  for (const stale of [700 * KiB, 460 * KiB, 260 * KiB, 300 * KiB + 1]) {
    for (const algorithm of ['crc32', 'crc32c']) {
      const expected = oracles[algorithm](bytes);
      assert.equal((await engine.checksumFd(fd, stale, algorithm)).crc, expected, `pool alone, ${stale} bytes by fstat`);
      // The command's way, its own thread at work from the start.
      const turns = [];
      const turn = (done) => turns.push(done);
      const got = await engine.helpFile(fd, stale, hwcrc[algorithm], algorithm, { state: 0, length: 0 }, turn, 2, Buffer.alloc(16 * KiB));
      assert.equal(got, expected, `command's thread helping, ${stale} bytes by fstat`);
    }
  }
});

test('only regular files: pipes, FIFOs and directories are refused as such', { skip: (process.platform === 'win32' && 'no FIFO') || emulated }, async (t) => {
  const fifo = path.join(dir, 'fifo');
  assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
  // Refused by name unopened: no wait, and a writer waiting in its open
  // still waits, to be read by whoever opens the FIFO next.
  const writer = require('node:child_process').spawn('sh', ['-c', "printf 'for the next reader' > fifo"], { cwd: dir, stdio: 'ignore' });
  t.after(() => writer.exitCode === null && writer.kill());
  await sleep(200);
  await assert.rejects(crc32cFile(fifo), { code: 'HWCRC_NOT_REGULAR_FILE', message: /a FIFO, not a regular file/ });
  await sleep(100);
  assert.equal(writer.exitCode, null, 'the writer still waits in its open');
  const exited = new Promise((resolve) => writer.once('exit', resolve));
  assert.equal(fs.readFileSync(fifo, 'latin1'), 'for the next reader');
  assert.equal(await exited, 0);
  // A descriptor that cannot seek (Linux opens a FIFO for both ends at once).
  const fd = fs.openSync(fifo, 'r+');
  t.after(() => fs.closeSync(fd));
  fs.writeSync(fd, 'bytes in the pipe');
  await assert.rejects(crc32File(fd), { code: 'HWCRC_NOT_REGULAR_FILE' });
  await assert.rejects(crc32File(dir), { code: 'EISDIR', syscall: 'read' });
  await assert.rejects(crc32File(path.join(dir, 'missing')), { code: 'ENOENT', syscall: 'open' });
});

test('arguments are checked as the other extras check theirs', { skip: emulated }, async () => {
  const cases = [
    [[1.5], 'ERR_OUT_OF_RANGE'],
    [[-1], 'ERR_OUT_OF_RANGE'],
    [[{}], 'ERR_INVALID_ARG_TYPE'],
    [[null], 'ERR_INVALID_ARG_TYPE'],
    [[__filename, 'x'], 'ERR_INVALID_ARG_TYPE'],
    [[__filename, { signal: {} }], 'ERR_INVALID_ARG_TYPE'],
    [[__filename, { initialState: -1 }], 'ERR_OUT_OF_RANGE'],
    [[__filename, { initialState: 2 ** 32 }], 'ERR_OUT_OF_RANGE'],
    [[__filename, { initialState: '1' }], 'ERR_INVALID_ARG_TYPE'],
  ];
  for (const [args, code] of cases) await assert.rejects(crc32File(...args), { code }, JSON.stringify(args));
  assert.equal(await crc32File(__filename, { initialState: null }), hwcrc.crc32(fs.readFileSync(__filename)));
});

// The parts of the pool's jobs that a thread holds and has not finished.
function heldPiece() {
  for (const job of engine.pool().jobs.values()) {
    for (let part = 0; part < job.view.count; part++) {
      const owner = Atomics.load(job.view.owner, part);
      if (owner !== 0 && !job.settled(part) && Atomics.load(job.view.progress, 0) > 0n) return owner;
    }
  }
  return 0;
}

test('a thread that stops mid-piece gives its coded error, never a checksum', { skip: noThreads }, async (t) => {
  tune(t, { ...SMALL, chunkBytes: 512 });
  const bytes = bytesOf(4 << 20);
  const file = write('stopped', bytes);
  let caught = false;
  for (let attempt = 0; attempt < 10 && !caught; attempt++) {
    let settled = false;
    const call = crc32File(file).finally(() => (settled = true));
    let owner = 0;
    while (owner === 0 && !settled) {
      owner = heldPiece();
      if (owner === 0) await new Promise(setImmediate);
    }
    const worker = [...engine.pool().workers].find((w) => w.id === owner);
    if (worker) await worker.terminate();
    try {
      // A call that finished before a thread was caught is whole.
      assert.equal(await call, oracles.crc32(bytes));
    } catch (err) {
      assert.equal(err.code, 'HWCRC_WORKER_EXITED');
      caught = true;
    }
  }
  assert.ok(caught, 'a thread was stopped holding a piece');
  // The pool goes on with a thread in its place.
  assert.equal(await crc32File(file), oracles.crc32(bytes));
});

test("a names batch whose thread stops is left to the command's thread, never half done", { skip: noThreads }, async (t) => {
  tune(t, {});
  const bytes = bytesOf(1 << 20);
  write('named', bytes);
  const names = Array.from({ length: 512 }, () => path.join(dir, 'named'));
  const expected = oracles.crc32(bytes);
  let stopped = -1;
  for (let attempt = 0; attempt < 10 && stopped < 0; attempt++) {
    const job = engine.startNames(names, 'crc32');
    const { batch } = job.message;
    try {
      let owner = 0;
      while (owner === 0 && !job.allSettled()) {
        for (let part = 0; part < job.view.count && owner === 0; part++) {
          if (Atomics.load(job.view.owner, part) !== 0 && !job.settled(part)) {
            owner = Atomics.load(job.view.owner, part);
            stopped = part;
          }
        }
        if (owner === 0) await new Promise(setImmediate);
      }
      const worker = [...engine.pool().workers].find((w) => w.id === owner);
      if (worker) await worker.terminate();
      else stopped = -1;
      await job.until(() => job.allSettled());
      for (let i = 0; i < names.length; i++) {
        const result = engine.nameResult(job, i);
        if (Math.floor(i / batch) === stopped) assert.equal(result, engine.DEFER, `name ${i} of the stopped batch`);
        else assert.ok(result === expected || result === engine.DEFER, `name ${i}: ${result}`);
      }
    } finally {
      engine.done(job);
    }
  }
  assert.ok(stopped >= 0, 'a thread was stopped holding a batch');
});

test('threads that cannot start fail the call with a coded error', { skip: noThreads }, async (t) => {
  const broken = new engine.Pool();
  broken.addon = path.join(dir, 'no-such-binary.node');
  engine.usePool(broken);
  t.after(() => engine.usePool(null));
  await assert.rejects(crc32File(__filename), { code: 'HWCRC_WORKER_FAILED' });
});

test('an aborted call rejects with AbortError and leaves no thread at work', { skip: emulated }, async (t) => {
  tune(t, { ...SMALL, chunkBytes: 512 });
  const file = write('aborted', bytesOf(8 << 20));
  const already = AbortSignal.abort();
  await assert.rejects(crc32File(file, { signal: already }), { name: 'AbortError', code: 'ABORT_ERR' });

  const controller = new AbortController();
  const call = crc32cFile(file, { signal: controller.signal });
  let settled = false;
  call.catch(() => {}).finally(() => (settled = true));
  // Aborted while a thread holds a piece, or, reading alone, while a read is out.
  await new Promise(setImmediate);
  while (!noThreads && heldPiece() === 0 && !settled) await new Promise(setImmediate);
  controller.abort(new Error('enough'));
  await assert.rejects(call, (err) => err.name === 'AbortError' && err.code === 'ABORT_ERR' && err.cause.message === 'enough');
  assert.equal(engine.pool().jobs.size, 0, 'no job left in hand');
  // Every thread soon idle: its event loop busy for hardly any of a while.
  // A thread may finish the chunk in hand first, which under an emulator or
  // on a loaded machine takes a while, so a few windows are allowed.
  const workers = [...engine.pool().workers];
  let busy = [];
  for (let window = 0; window < 50; window++) {
    const before = workers.map((w) => w.performance.eventLoopUtilization());
    await sleep(100);
    busy = workers.map((w, i) => [w.id, w.performance.eventLoopUtilization(before[i]).active]).filter(([, active]) => active >= 50);
    if (busy.length === 0) break;
  }
  assert.deepEqual(busy.map(([id, active]) => `thread ${id} busy for ${active.toFixed(1)} ms of 100`), [], 'still at work 5 s after the abort');
});

// The command in this process, its two outputs caught in files.
async function command(args, cwd) {
  const out = path.join(dir, 'out');
  const err = path.join(dir, 'err');
  const fds = { stdout: fs.openSync(out, 'w'), stderr: fs.openSync(err, 'w') };
  const before = process.cwd();
  try {
    process.chdir(cwd);
    const status = await main(args, fds);
    return { status, stdout: fs.readFileSync(out, 'latin1'), stderr: fs.readFileSync(err, 'latin1') };
  } finally {
    process.chdir(before);
    fs.closeSync(fds.stdout);
    fs.closeSync(fds.stderr);
  }
}

test('the command prints the same with the threads as alone, in the same order', { skip: noThreads }, async (t) => {
  const saveSharing = { ...sharing };
  t.after(() => Object.assign(sharing, saveSharing));
  // Large files in pieces from the command's first megabyte on.
  tune(t, { splitBytes: 1 << 20, pieceBytes: 1 << 20, piecesPerThread: 1000 });
  const names = fs.mkdtempSync(path.join(dir, 'names-'));
  const list = [];
  for (let i = 0; i < 300; i++) {
    const name = `f${i}`;
    fs.writeFileSync(path.join(names, name), bytesOf(random.below(3000)));
    list.push(name);
  }
  // Around a thread's read (a short read at the size stat gave ends a
  // file there), and around the pieces.
  const read = require(path.join(root, 'lib/extras/file-shared.js')).CHUNK_BYTES;
  for (const size of [0, read - 1, read, read + 1, 2 * read + 1, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, (2 << 20) - 1, (3 << 20) + 1]) {
    fs.writeFileSync(path.join(names, `big${size}`), bytesOf(size));
    list.splice(random.below(list.length), 0, `big${size}`);
  }
  // A first name that goes in pieces starts the threads before anything else.
  list.unshift(`big${(3 << 20) + 1}`);
  fs.mkdirSync(path.join(names, 'sub'));
  fs.writeFileSync(path.join(names, 'caf\xe9'), 'latin-1 name');
  list.splice(7, 0, 'missing');
  list.splice(100, 0, 'sub');
  list.splice(200, 0, 'caf\xe9');
  list.push('missing-too');
  for (const algorithm of ['crc32', 'crc32c']) {
    const args = ['-a', algorithm, ...list];
    Object.assign(sharing, { afterMs: Infinity, early: Infinity });
    const alone = await command(args, names);
    // Shared after the first names, and from the first with the threads
    // started before anything else.
    for (const how of [{ afterMs: 0, names: 1 }, { early: 1 }]) {
      Object.assign(sharing, how);
      assert.deepEqual(await command(args, names), alone, `${algorithm}, ${JSON.stringify(how)}: the same lines, messages and status`);
    }
    assert.equal(alone.status, 3);
    // And the lines are right: each against the reference.
    for (const line of alone.stdout.trimEnd().split('\n')) {
      const [value, name] = line.split('  ');
      const bytes = fs.readFileSync(Buffer.concat([Buffer.from(names + path.sep), Buffer.from(name, 'latin1')]));
      assert.equal(value, oracles[algorithm](bytes).toString(16).padStart(8, '0'), name);
    }
  }
});

test('a backend that fails to load ends a run of many names with its one line and status 5', { skip: noThreads || (engine.usableCores() < 2 && 'one core: no threads') }, () => {
  write('many', 'a small file\n');
  const names = Array.from({ length: sharing.early }, () => 'many');
  const run = spawnSync(process.execPath, [path.join(root, 'bin/hwcrc.js'), ...names], {
    cwd: dir,
    env: { ...process.env, HWCRC_BACKEND: 'neither' },
    encoding: 'latin1',
  });
  assert.equal(run.stdout, '');
  assert.match(run.stderr, /^hwcrc: HWCRC_BACKEND must be "native" or "wasm", or unset; it is "neither"\n$/);
  assert.equal(run.status, 5);
});

// Each FIFO's writer waits in its open; a thread that opened the FIFO to
// see what it is would let the writer write and go, and the command's own
// open would then wait for ever for a writer.
test('FIFOs among names shared with the threads are opened once, by the command, and read', { skip: (process.platform === 'win32' && 'no FIFO') || emulated }, async (t) => {
  const fifos = fs.mkdtempSync(path.join(dir, 'fifos-'));
  fs.writeFileSync(path.join(fifos, 'small'), 'a small file\n');
  const names = Array.from({ length: 2 * sharing.early }, () => 'small');
  const writers = [];
  t.after(() => writers.forEach((w) => w.exitCode === null && w.kill()));
  const count = 8;
  for (let i = 0; i < count; i++) {
    const name = `fifo${i}`;
    assert.equal(spawnSync('mkfifo', [path.join(fifos, name)]).status, 0);
    writers.push(require('node:child_process').spawn('sh', ['-c', `printf 'bytes of ${name}' > ${name}`], { cwd: fifos, stdio: 'ignore' }));
    names[Math.floor(((i + 0.5) * names.length) / count)] = name;
  }
  await sleep(200);
  const run = spawnSync(process.execPath, [path.join(root, 'bin/hwcrc.js'), ...names], { cwd: fifos, encoding: 'latin1', timeout: 20000 });
  assert.equal(run.status, 0, `status ${run.status} (${run.signal ?? 'no signal'}): ${run.stderr}`);
  const lines = run.stdout.trimEnd().split('\n');
  assert.equal(lines.length, names.length);
  for (let i = 0; i < count; i++) {
    const name = `fifo${i}`;
    const expected = oracles.crc32(Buffer.from(`bytes of ${name}`)).toString(16).padStart(8, '0');
    assert.equal(lines[names.indexOf(name)], `${expected}  ${name}`);
  }
});
