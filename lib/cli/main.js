'use strict';
// The hwcrc command: checksums files, or verifies lists of checksums, with
// sha256sum's options and exit codes. Every failure that a user can cause (a
// bad option, a file that cannot be read, a list that does not match, an
// output that cannot be written) ends in a one-line message and an exit code,
// never in a stack trace.
//
// Names, list lines and messages are byte strings (one character a byte), so
// that a name that is not UTF-8 is read and printed by its bytes.
//
// A run loads only what it needs before its first read: help only for
// --help, the progress bar only when it is drawn. Start-up is most of the time of a small run.

const fs = require('node:fs');
const { LINE_LIMIT, NameError, lineWriter, parseLine, shownName } = require('./list-format.js');
const { CHECK_ONLY, listChoice, parseArguments } = require('./options.js');
const { Output, WriteError } = require('./output.js');
const { argumentBytes } = require('./argv-bytes.js');
const { checkReporting } = require('./check-reporting.js');

const EXIT_OK = 0;
const EXIT_MISMATCH = 1; // --check: a checksum differs, a list has no usable line, ...
const EXIT_USAGE = 2; // bad option or argument
const EXIT_UNREADABLE = 3; // a file could not be opened or read
const EXIT_WRITE = 4; // the output could not be written
const EXIT_NO_BACKEND = 5; // the package did not load: no native binary, a damaged WebAssembly build, ...
const EXIT_NO_BINARY = EXIT_NO_BACKEND;

// One read buffer for the whole run: a fresh one for each of many small
// files keeps the collector busy with megabytes that are used once. Blocking
// reads were measured faster here than the thread pool's asynchronous ones,
// which pay a round trip per chunk; the loop yields to the event loop between
// chunks of a large input, so that signals and the progress bar are served.
// A read of 128 KiB stays in the core's own cache for the checksum after it
// (1 MiB measured 15 % slower on a cached file), and the event loop gets its
// turn after every eight.
const CHUNK_BYTES = 128 << 10;
const CHUNKS_A_TURN = 8;
let sharedBuffer = null;
const readBuffer = () => (sharedBuffer ??= Buffer.allocUnsafeSlow(CHUNK_BYTES));

const REASONS = {
  ENOENT: 'No such file or directory',
  EACCES: 'Permission denied',
  EPERM: 'Operation not permitted',
  EISDIR: 'Is a directory',
  ENOTDIR: 'Not a directory',
  ELOOP: 'Too many levels of symbolic links',
  ENAMETOOLONG: 'File name too long',
  EIO: 'Input/output error',
  EMFILE: 'Too many open files',
  ENFILE: 'Too many open files in system',
  ENXIO: 'No such device or address',
  ENOSPC: 'No space left on device',
  EDQUOT: 'Disk quota exceeded',
  EFBIG: 'File too large',
  EBADF: 'Bad file descriptor',
  EPIPE: 'Broken pipe',
  // fs refuses a name with a NUL byte.
  ERR_INVALID_ARG_VALUE: 'Invalid file name',
};

const reasonOf = (err) => REASONS[err.code] || (err.code ? `${err.code}: ${err.message}` : err.message);

// A failure to read one input: reported, counted, and the run goes on.
class InputError extends Error {
  constructor(name, cause, note = '') {
    super(`${shownName(name)}: ${reasonOf(cause)}${note}`);
    this.code = cause.code;
  }
}

function isSystemError(err) {
  if (!(err instanceof Error) || typeof err.code !== 'string') return false;
  return typeof err.syscall === 'string' || err.code === 'ERR_INVALID_ARG_VALUE';
}

// What one run has seen. The status is the gravest failure so far, so that a
// run cut short (a reader that closed the pipe) still reports what failed.
class Run {
  status = EXIT_OK;
  stderrFailed = false;

  constructor(stdout, stderr, lossy) {
    this.stdout = stdout;
    this.stderr = stderr;
    this.lossy = lossy;
  }

  fail(code) {
    if (code > this.status) this.status = code;
  }

  // Throws a WriteError for standard output.
  out(text) {
    this.stdout.write(text);
  }

  // A message on standard error. A standard error that cannot be written
  // stops nothing; it fails only a run that had no other failure.
  err(text) {
    this.stdout.flush();
    try {
      this.stderr.write(text);
    } catch (err) {
      if (!(err instanceof WriteError)) throw err;
      this.stderrFailed = true;
    }
  }

  get exitStatus() {
    return this.status === EXIT_OK && this.stderrFailed ? EXIT_WRITE : this.status;
  }
}

// Reads `fd` to its end, handing each chunk to `consume` (the chunk is the
// shared buffer: a consumer that keeps it must copy it). Gives true when the
// descriptor turned out to be non-blocking and had nothing yet, so that the
// caller can go on another way.
async function readFd(fd, consume, bar, beforeLongRead) {
  const buffer = readBuffer();
  for (let full = 0; ; ) {
    let bytesRead;
    try {
      bytesRead = fs.readSync(fd, buffer, 0, CHUNK_BYTES, null);
    } catch (err) {
      if (err.code === 'EAGAIN') return true;
      throw err;
    }
    if (bytesRead === 0) return false;
    consume(bytesRead === CHUNK_BYTES ? buffer : buffer.subarray(0, bytesRead));
    bar.tick(bytesRead);
    if (bytesRead === CHUNK_BYTES && ++full % CHUNKS_A_TURN === 0) {
      beforeLongRead();
      await new Promise(setImmediate);
    }
  }
}

// Standard input through its descriptor, like a file: a pipe gives up to its
// capacity a read, far more than the stream's chunks. A descriptor that a
// parent made non-blocking is read through process.stdin instead.
async function readStdin(consume, context) {
  // Lines printed so far show before the command waits for its input.
  context.run.stdout.flush();
  const stat = fs.fstatSync(0);
  const bar = context.progress.start(stat.isFile() ? stat.size : 0, '-', context.beforeLongRead);
  try {
    if (await readFd(0, consume, bar, context.beforeLongRead)) {
      for await (const chunk of process.stdin) consume(chunk);
    }
  } finally {
    bar.stop();
  }
}

// A name as fs takes it: the string itself where it is printable ASCII (its
// bytes are its characters), its bytes otherwise.
const fsName = (name) => (/[^ -~]/.test(name) ? Buffer.from(name, 'latin1') : name);

function inputError(name, err, context) {
  if (!isSystemError(err)) return err;
  const lost = err.code === 'ENOENT' && context.run.lossy.has(name);
  return new InputError(name, err, lost ? ' (the name is not UTF-8, and Node.js gets it only as text here)' : '');
}

// Checksums `fd` from where it is, with the shared buffer. A read that fills
// the buffer is a large input: the rest is read after the event loop has had
// its turn, and a promise is given. Most files end sooner, without one. With
// `context` (the first call for a file), a large regular file goes to the
// file engine after its first megabyte.
function checksumFd(fd, fn, state, bar, beforeLongRead, context) {
  const buffer = readBuffer();
  for (let full = 0; ; ) {
    const bytesRead = fs.readSync(fd, buffer, 0, CHUNK_BYTES, null);
    if (bytesRead === 0) return state;
    state = fn(bytesRead === CHUNK_BYTES ? buffer : buffer.subarray(0, bytesRead), state);
    bar.tick(bytesRead);
    if (bytesRead === CHUNK_BYTES && ++full === CHUNKS_A_TURN) {
      beforeLongRead();
      const parallel = context !== null && parallelFile(fd, fn, state, CHUNKS_A_TURN * CHUNK_BYTES, bar, context);
      if (parallel) return parallel;
      // The same count of arguments at every call keeps the loop's code one.
      return new Promise(setImmediate).then(() => checksumFd(fd, fn, state, bar, beforeLongRead, null));
    }
  }
}

// The file engine (lib/extras/file-engine.js), loaded for the first input
// that needs it, and only where there is more than one core to run on
// (os.availableParallelism() counts the affinity mask; where Node.js lacks
// it, the engine counts): a small run, or any run on one core, starts no
// thread.
let engine = null;
let cores = 0;
function theEngine() {
  if (engine !== null) return engine;
  const os = require('node:os');
  cores ||= typeof os.availableParallelism === 'function' ? os.availableParallelism() : 2;
  if (cores < 2) return null;
  return (engine = require('../extras/file-engine.js'));
}

// Where the cores pay: more than one to run on, and a regular file of at
// least the engine's split size. Gives null to go on alone, or the promise
// of the checksum: this thread goes on from `read` bytes (all read at its
// start) while the engine's threads take the pieces after.
function parallelFile(fd, fn, state, read, bar, context) {
  const algorithm = context.algorithmOf(fn);
  if (algorithm === undefined) return null;
  const files = theEngine();
  if (files === null || files.threadCount() < 2) return null;
  const stat = fs.fstatSync(fd);
  if (!stat.isFile() || stat.size < files.tuning.splitBytes) return null;
  return checksumPieces(files, fd, fn, algorithm, { state, length: read }, stat.size, bar, context);
}

function checksumPieces(files, fd, fn, algorithm, first, size, bar, context) {
  let shown = first.length;
  const turn = (done) => {
    if (done > shown) bar.tick(done - shown);
    shown = done;
    context.beforeLongRead();
    return new Promise(setImmediate);
  };
  // The threads may end with the run's last input.
  return files.helpFile(fd, size, fn, algorithm, first, turn, CHUNKS_A_TURN, readBuffer(), context.last === true);
}

const NO_BAR = { tick() {}, stop() {} };

// The checksum of a file or of standard input ('-'): a number, or a promise
// of one for a large input. Throws (or rejects with) an InputError.
function checksumInput(name, fn, context) {
  if (name === '-') {
    let state = 0;
    return readStdin((chunk) => (state = fn(chunk, state)), context).then(
      () => state,
      (err) => Promise.reject(inputError(name, err, context)),
    );
  }
  let fd;
  let bar = NO_BAR;
  let pending = null;
  try {
    fd = fs.openSync(fsName(name), 'r');
    try {
      // Only the bar needs the size; a directory fails the read by itself.
      if (context.progress.enabled) {
        const stat = fs.fstatSync(fd);
        if (stat.isFile()) {
          const shown = Buffer.from(shownName(name), 'latin1').toString('utf8');
          bar = context.progress.start(stat.size, shown, context.beforeLongRead);
        }
      }
      const result = checksumFd(fd, fn, 0, bar, context.beforeLongRead, context);
      if (typeof result === 'number') return result;
      pending = result;
    } finally {
      if (pending === null) {
        bar.stop();
        fs.closeSync(fd);
      }
    }
  } catch (err) {
    throw inputError(name, err, context);
  }
  const done = () => {
    bar.stop();
    fs.closeSync(fd);
  };
  return pending.then(
    (state) => {
      done();
      return state;
    },
    (err) => {
      done();
      return Promise.reject(inputError(name, err, context));
    },
  );
}

// The checksum of an input or the InputError that it met: a value, or a
// promise of one for a large input.
function failed(err) {
  if (!(err instanceof InputError)) throw err;
  return err;
}

function checksumOrError(name, fn, context) {
  try {
    const value = checksumInput(name, fn, context);
    return typeof value === 'number' ? value : value.catch(failed);
  } catch (err) {
    return failed(err);
  }
}


async function printChecksums(files, fn, writeLine, context) {
  const { run } = context;
  // Prints the line of one input, or what failed.
  const emit = (name, value) => {
    if (value instanceof InputError) {
      run.err(`hwcrc: ${value.message}\n`);
      run.fail(EXIT_UNREADABLE);
      return;
    }
    let line;
    try {
      line = writeLine(value, name);
    } catch (err) {
      if (!(err instanceof NameError)) throw err;
      run.err(`hwcrc: ${err.message}\n`);
      run.fail(EXIT_USAGE);
      return;
    }
    run.out(line);
  };
  const started = Date.now();
  let share = files.length > sharing.names;
  for (let i = 0; i < files.length; i++) {
    if (share && (context.early || ((i & 15) === 15 && files.length - i >= sharing.names && Date.now() - started >= sharing.afterMs))) {
      if (shareable(fn, context)) return printShared(files.slice(i), fn, emit, context);
      share = false;
    }
    const name = files[i];
    if (i === files.length - 1) context.last = true;
    let value;
    try {
      value = checksumInput(name, fn, context);
      if (typeof value !== 'number') value = await value;
    } catch (err) {
      value = failed(err);
    }
    emit(name, value);
  }
}

// A run that has spent afterMs on its own (start-up makes most of a short
// run, and a thread takes 20-30 ms to start) with `names` still to go
// shares them with the file engine's threads; one of `early` names or more
// starts the threads first and shares from its first name. (The tests
// change these.)
const sharing = { afterMs: 2, names: 256, early: 4096 };

// The threads for a run of `count` names (or with `pieces`, a file in
// pieces), started before anything else: true when they are. A backend
// that fails to load starts none; loadFunctions tells why.
function prestart(count, pieces = false) {
  const files = theEngine();
  if (files === null || files.threadCount() < 2) return false;
  try {
    files.prestart(count, pieces);
  } catch {
    return false;
  }
  return true;
}

// Whether `name` is a regular file that the engine will cut into pieces
// (stat does not open it: a device or a FIFO is left as it is). A file of
// less than the size at which checksumFd asks parallelFile leaves the
// engine unloaded.
function splitFirst(name) {
  if (name === '-') return false;
  let stat;
  try {
    stat = fs.statSync(fsName(name), { throwIfNoEntry: false });
  } catch {
    return false;
  }
  if (stat === undefined || !stat.isFile() || stat.size < CHUNKS_A_TURN * CHUNK_BYTES) return false;
  const files = theEngine();
  return files !== null && stat.size >= files.tuning.splitBytes;
}

// Threads pay where there are cores to run them and no bar to draw (the
// bar is drawn file by file).
function shareable(fn, context) {
  if (context.progress.enabled || context.algorithmOf(fn) === undefined) return false;
  const files = theEngine();
  return files !== null && files.threadCount() > 1;
}

// The rest of the names, in batches that this thread and the engine's claim,
// each taking the first batch that no other holds. Lines are printed in the
// names' order as their batches are done; what a thread of the engine left
// (anything that is not a regular file, or that failed there), and standard
// input, is read here in its turn, as every input is read alone.
async function printShared(names, fn, emit, context) {
  const files = theEngine();
  // The names are the run's last work: the threads may end with it.
  const job = files.startNames(names, context.algorithmOf(fn), true);
  const { batch } = job.message;
  const mine = new Map();
  let printed = 0;
  const print = async (wait) => {
    while (printed < names.length) {
      let value;
      if (mine.has(printed)) {
        value = mine.get(printed);
        mine.delete(printed);
      } else {
        const part = Math.floor(printed / batch);
        if (!job.settled(part)) {
          if (!wait) return;
          await job.until(() => job.settled(part));
        }
        value = files.nameResult(job, printed);
      }
      if (value === files.DEFER) value = checksumOrError(names[printed], fn, context);
      if (typeof value === 'object' && !(value instanceof InputError)) value = await value;
      emit(names[printed], value);
      printed++;
    }
  };
  try {
    for (let part; (part = job.claim()) >= 0; ) {
      const end = Math.min(names.length, (part + 1) * batch);
      for (let i = part * batch; i < end; i++) {
        let value = names[i] === '-' ? files.DEFER : checksumOrError(names[i], fn, context);
        if (typeof value === 'object' && !(value instanceof InputError)) value = await value;
        mine.set(i, value);
      }
      await print(false);
    }
    await print(true);
  } finally {
    files.done(job);
  }
}

// A check list, read as it is checked, in chunks of this size: memory stays
// bounded whatever the list's length.
const LIST_CHUNK_BYTES = 64 * 1024;

// Splits the byte strings of a list's chunks into lines. Each call of `push`
// gives the lines that the chunk completed; `end` gives the last one, if the
// list does not end in a newline. A line longer than LINE_LIMIT is given as
// null, and its bytes are dropped as they come.
function lineSplitter() {
  let carry = '';
  let skipping = false;
  return {
    push(chunk) {
      const text = carry === '' ? chunk : carry + chunk;
      const lines = [];
      let start = 0;
      for (let nl = text.indexOf('\n'); nl >= 0; nl = text.indexOf('\n', start)) {
        lines.push(skipping ? null : text.slice(start, nl));
        skipping = false;
        start = nl + 1;
      }
      carry = skipping ? '' : text.slice(start);
      if (carry.length > LINE_LIMIT) {
        skipping = true;
        carry = '';
      }
      return lines;
    },
    end() {
      if (skipping) return [null];
      return carry === '' ? [] : [carry];
    },
  };
}

// The lines of a list, in batches (arrays of byte strings, null for a line
// over LINE_LIMIT). A failure to open or read it is an InputError.
async function* listLines(list, context) {
  const splitter = lineSplitter();
  const buffer = Buffer.allocUnsafe(LIST_CHUNK_BYTES);
  let fd = -1;
  try {
    if (list === '-') {
      // Lines printed so far show before the command waits for its input.
      context.run.stdout.flush();
      fd = 0;
    } else {
      fd = fs.openSync(fsName(list), 'r');
    }
    for (;;) {
      let bytesRead;
      try {
        bytesRead = fs.readSync(fd, buffer, 0, LIST_CHUNK_BYTES, null);
      } catch (err) {
        // Standard input that a parent made non-blocking: read it as a stream.
        if (err.code !== 'EAGAIN' || fd !== 0) throw err;
        for await (const chunk of process.stdin) yield splitter.push(chunk.toString('latin1'));
        break;
      }
      if (bytesRead === 0) break;
      yield splitter.push(buffer.toString('latin1', 0, bytesRead));
    }
    yield splitter.end();
  } catch (err) {
    if (!isSystemError(err)) throw err;
    throw new InputError(list, err);
  } finally {
    if (fd > 0) fs.closeSync(fd);
  }
}

function plural(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}

async function checkList(list, functions, options, valueFormat, context) {
  const { run } = context;
  const quiet = options.quiet || options.status;
  let number = 0;
  let entries = 0;
  let improper = 0;
  let mismatched = 0;
  let unreadable = 0;
  let verified = 0;
  try {
    for await (const batch of listLines(list, context)) {
      for (const text of batch) {
        number++;
        const line = text === null ? { kind: 'improper', reason: `longer than ${LINE_LIMIT} bytes` } : parseLine(text, valueFormat);
        if (line.kind === 'comment') continue;
        if (line.kind === 'improper') {
          improper++;
          if (options.warn) run.err(`hwcrc: ${shownName(list)}: ${number}: improperly formatted checksum line: ${line.reason}\n`);
          if (options.strict) run.fail(EXIT_MISMATCH);
          continue;
        }
        entries++;
        const name = shownName(line.name);
        let actual;
        try {
          actual = checksumInput(line.name, functions[line.algorithm || options.algorithm], context);
          if (typeof actual !== 'number') actual = await actual;
        } catch (err) {
          if (!(err instanceof InputError)) throw err;
          if (options.ignoreMissing && err.code === 'ENOENT') continue;
          unreadable++;
          run.fail(EXIT_UNREADABLE);
          run.err(`hwcrc: ${err.message}\n`);
          if (!options.status) run.out(`${name}: FAILED open or read\n`);
          continue;
        }
        verified++;
        if (actual === line.expected) {
          if (!quiet) run.out(`${name}: OK\n`);
        } else {
          mismatched++;
          run.fail(EXIT_MISMATCH);
          if (!options.status) run.out(`${name}: FAILED\n`);
        }
      }
    }
  } catch (err) {
    // The list itself could not be opened or read: nothing more of it is told.
    if (!(err instanceof InputError)) throw err;
    run.err(`hwcrc: ${err.message}\n`);
    run.fail(EXIT_UNREADABLE);
    return;
  }
  if (entries === 0) {
    run.err(`hwcrc: ${shownName(list)}: no properly formatted checksum lines found\n`);
    run.fail(EXIT_MISMATCH);
    return;
  }
  if (verified === 0 && unreadable === 0) run.fail(EXIT_MISMATCH);
  if (options.status) return;
  if (improper) run.err(`hwcrc: WARNING: ${plural(improper, 'line is', 'lines are')} improperly formatted\n`);
  if (unreadable) run.err(`hwcrc: WARNING: ${plural(unreadable, 'listed file', 'listed files')} could not be read\n`);
  if (mismatched) run.err(`hwcrc: WARNING: ${plural(mismatched, 'computed checksum', 'computed checksums')} did NOT match\n`);
  if (verified === 0 && unreadable === 0) run.err(`hwcrc: ${shownName(list)}: no file was verified\n`);
}

// The options read from `args`, or null when the run ends with what the
// parser answered: help or the version, or a bad option's message.
function readArguments(args, run) {
  const parsed = parseArguments(args);
  if (parsed.answer === 'help') {
    const { helpText } = require('./help.js');
    run.out(helpText(process.stdout.isTTY ? process.stdout.columns : undefined));
  } else if (parsed.answer === 'version') {
    run.out(`${require('../../package.json').version}\n`);
  } else if (parsed.error !== undefined) {
    usage(run, parsed.error);
  } else {
    return parsed;
  }
  return null;
}

// Why the package entry did not load, as one line of bytes. Whatever it
// threw: an Error of the loader's with its code, any other Error, or a value.
function loadFailure(err) {
  let message;
  try {
    const text = err !== null && typeof err === 'object' && typeof err.message === 'string' ? err.message : String(err);
    const coded = err !== null && typeof err === 'object' && typeof err.code === 'string' && err.code.startsWith('HWCRC_');
    message = text.replace(/^hwcrc: /, '').replace(/\s*\n\s*/g, ' ').trim();
    if (!coded) message = `the package failed to load${message ? `: ${message}` : ''}`;
  } catch {
    message = 'the package failed to load';
  }
  return Buffer.from(message, 'utf8').toString('latin1');
}

// The checksum functions, loaded only once they are needed, so that --help
// answers on an install without a backend. Any failure to load them ends the
// run with one line, the loader's reason, and status 5.
function loadFunctions(run) {
  let failure;
  try {
    const { crc32, crc32c } = require('../checksum.js');
    if (typeof crc32 === 'function' && typeof crc32c === 'function') return { crc32, crc32c };
    failure = "the package failed to load: the module loaded is not this package's (it has no crc32 and crc32c functions)";
  } catch (err) {
    failure = loadFailure(err);
  }
  run.err(`hwcrc: ${failure}\n`);
  run.fail(EXIT_NO_BACKEND);
  return null;
}

function usage(run, message) {
  run.err(`hwcrc: ${message}\n(run 'hwcrc --help' for usage)\n`);
  run.fail(EXIT_USAGE);
}

// The bar is drawn on standard error when that is a terminal, unless standard
// output is a pipe or a socket: whatever reads it may write to the same
// terminal (`hwcrc FILE | tee SUMS`), where the bar would overwrite its
// lines, and which terminal that is cannot be known from here. Standard
// output on a terminal (the same one or another), a file or a device leaves
// the bar on.
// (node:tty, which loads the streams, is loaded only for a standard error
// that is a character device.)
function progressWanted(options, fds) {
  if (!options.progress || fds.stderr !== 2) return false;
  try {
    if (process.platform !== 'win32' && !fs.fstatSync(2).isCharacterDevice()) return false;
    const tty = require('node:tty');
    if (!tty.isatty(2)) return false;
    if (tty.isatty(fds.stdout)) return true;
    const stat = fs.fstatSync(fds.stdout);
    return !stat.isFIFO() && !stat.isSocket();
  } catch {
    return false;
  }
}

const NO_PROGRESS = { enabled: false, start: () => ({ tick() {}, stop() {} }) };

async function execute(args, run, fds) {
  const parsed = readArguments(args, run);
  if (parsed === null) return;
  const { options } = parsed;
  const list = listChoice(options);
  if (options.check) {
    if (options.tag) return usage(run, '--tag is meaningless when verifying checksums');
    Object.assign(options, checkReporting(args));
  } else {
    const given = CHECK_ONLY.find(([key]) => options[key]);
    if (given) return usage(run, `${given[1]} is meaningful only when verifying checksums (--check)`);
    if (typeof list === 'string') return usage(run, list);
  }
  const bar = progressWanted(options, fds);
  // So many names that the threads will pay, or a first file that will go
  // in pieces: they start now, before this thread loads its own functions,
  // as they take longer to start.
  const early = !options.check && !bar && parsed.files.length >= sharing.early && prestart(parsed.files.length);
  if (!early && !options.check && parsed.files.length > 0 && splitFirst(parsed.files[0])) prestart(1, true);
  const functions = loadFunctions(run);
  if (functions === null) return;
  let progress = NO_PROGRESS;
  if (bar) {
    const { Progress } = require('./progress.js');
    progress = new Progress(true);
  }
  const context = {
    run,
    progress,
    early,
    beforeLongRead: () => run.stdout.flush(),
    last: false,
    algorithmOf: (fn) => (fn === functions.crc32 ? 'crc32' : fn === functions.crc32c ? 'crc32c' : undefined),
  };
  const files = parsed.files.length ? parsed.files : ['-'];
  if (options.check) {
    for (const name of files) await checkList(name, functions, options, list.valueFormat, context);
    return;
  }
  const writeLine = lineWriter(list.kind.name, options.algorithm, list.valueFormat);
  await printChecksums(files, functions[options.algorithm], writeLine, context);
}

// Runs the command with `argv` (the arguments after the program name) and
// resolves to its exit status. `fds` are the descriptors to write to.
// `bytes` says that the arguments are byte strings already (one character a
// byte), as a caller that has the bytes of a name gives them.
async function main(argv, fds = { stdout: 1, stderr: 2 }, { bytes = false } = {}) {
  const { args, lossy } = bytes ? { args: argv, lossy: new Set() } : argumentBytes(argv);
  const run = new Run(new Output(fds.stdout, { buffered: true }), new Output(fds.stderr, { buffered: false }), lossy);
  try {
    await execute(args, run, fds);
    run.stdout.flush();
  } catch (err) {
    if (!(err instanceof WriteError)) throw err;
    // A reader that went away (`hwcrc * | head -1`) ends the run; the status
    // is still that of the failures so far.
    if (!err.closed) {
      run.err(`hwcrc: write error: ${reasonOf(err)}\n`);
      run.fail(EXIT_WRITE);
    }
  }
  return run.exitStatus;
}

module.exports = { main, sharing, Run, EXIT_OK, EXIT_MISMATCH, EXIT_USAGE, EXIT_UNREADABLE, EXIT_WRITE, EXIT_NO_BACKEND, EXIT_NO_BINARY };
