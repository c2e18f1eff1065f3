'use strict';
// The hwcrc command: checksums files, or verifies lists of checksums, with
// sha256sum's options and exit codes. Every failure that a user can cause (a
// bad option, a file that cannot be read, a list that does not match, an
// output that cannot be written) ends in a one-line message and an exit code,
// never in a stack trace.
//
// Names, list lines and messages are byte strings (one character a byte), so
// that a name that is not UTF-8 is read and printed by its bytes.

const fs = require('node:fs');
const { Command, Option, CommanderError } = require('commander');
const { VALUE_FORMATS, lineWriter, parseLine, shownName } = require('./list-format.js');
const { Output, WriteError } = require('./output.js');
const { Progress } = require('./progress.js');
const { argumentBytes } = require('./argv-bytes.js');

const EXIT_OK = 0;
const EXIT_MISMATCH = 1; // --check: a checksum differs, a list has no usable line, ...
const EXIT_USAGE = 2; // bad option or argument
const EXIT_UNREADABLE = 3; // a file could not be opened or read
const EXIT_WRITE = 4; // the output could not be written
const EXIT_NO_BINARY = 5; // no native binary for this platform

// One read buffer for the whole run: a fresh one for each of many small
// files keeps the collector busy with megabytes that are used once. Blocking
// reads were measured faster here than the thread pool's asynchronous ones,
// which pay a round trip per chunk; the loop yields to the event loop between
// chunks of a large input, so that signals and the progress bar are served.
const CHUNK_BYTES = 1 << 20;
let sharedBuffer = null;
const readBuffer = () => (sharedBuffer ??= Buffer.allocUnsafeSlow(CHUNK_BYTES));

const ALGORITHMS = ['crc32', 'crc32c'];
const FORMATS = [...Object.keys(VALUE_FORMATS), 'sfv'];
const CHECK_ONLY = { quiet: '--quiet', status: '--status', strict: '--strict', warn: '--warn', ignoreMissing: '--ignore-missing' };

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
  for (;;) {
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
    if (bytesRead === CHUNK_BYTES) {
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

async function readInput(name, consume, context) {
  try {
    if (name === '-') return await readStdin(consume, context);
    const fd = fs.openSync(Buffer.from(name, 'latin1'), 'r');
    try {
      let bar = { tick() {}, stop() {} };
      // Only the bar needs the size; a directory fails the read by itself.
      if (context.progress.enabled) {
        const stat = fs.fstatSync(fd);
        if (stat.isFile()) {
          const shown = Buffer.from(shownName(name), 'latin1').toString('utf8');
          bar = context.progress.start(stat.size, shown, context.beforeLongRead);
        }
      }
      try {
        await readFd(fd, consume, bar, context.beforeLongRead);
      } finally {
        bar.stop();
      }
    } finally {
      fs.closeSync(fd);
    }
  } catch (err) {
    if (!isSystemError(err)) throw err;
    const lost = err.code === 'ENOENT' && context.run.lossy.has(name);
    throw new InputError(name, err, lost ? ' (the name is not UTF-8, and Node.js gets it only as text here)' : '');
  }
}

async function checksumInput(name, fn, context) {
  let state = 0;
  await readInput(name, (chunk) => (state = fn(chunk, state)), context);
  return state;
}

async function printChecksums(files, fn, writeLine, context) {
  const { run } = context;
  for (const name of files) {
    let value;
    try {
      value = await checksumInput(name, fn, context);
    } catch (err) {
      if (!(err instanceof InputError)) throw err;
      run.err(`hwcrc: ${err.message}\n`);
      run.fail(EXIT_UNREADABLE);
      continue;
    }
    run.out(writeLine(value, name));
  }
}

async function readList(list, context) {
  try {
    if (list !== '-') return fs.readFileSync(Buffer.from(list, 'latin1'), 'latin1');
    const chunks = [];
    await readInput('-', (chunk) => chunks.push(Buffer.from(chunk)), context);
    return Buffer.concat(chunks).toString('latin1');
  } catch (err) {
    if (err instanceof InputError) throw err;
    if (isSystemError(err)) throw new InputError(list, err);
    throw err;
  }
}

function plural(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}

async function checkList(list, functions, options, context) {
  const { run } = context;
  const valueFormat = VALUE_FORMATS[options.format === 'sfv' ? 'hex' : options.format];
  const quiet = options.quiet || options.status;
  let text;
  try {
    text = await readList(list, context);
  } catch (err) {
    if (!(err instanceof InputError)) throw err;
    run.err(`hwcrc: ${err.message}\n`);
    run.fail(EXIT_UNREADABLE);
    return;
  }
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  let entries = 0;
  let improper = 0;
  let mismatched = 0;
  let unreadable = 0;
  let verified = 0;
  for (let i = 0; i < lines.length; i++) {
    const line = parseLine(lines[i], valueFormat);
    if (line.kind === 'comment') continue;
    if (line.kind === 'improper') {
      improper++;
      if (options.warn) run.err(`hwcrc: ${shownName(list)}: ${i + 1}: improperly formatted checksum line: ${line.reason}\n`);
      if (options.strict) run.fail(EXIT_MISMATCH);
      continue;
    }
    entries++;
    const name = shownName(line.name);
    let actual;
    try {
      actual = await checksumInput(line.name, functions[line.algorithm || options.algorithm], context);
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

function buildProgram(run) {
  const version = require('../package.json').version;
  return new Command('hwcrc')
    .description('Print or check CRC-32 and CRC-32C checksums. With no FILE, or when FILE is -, read standard input.')
    .argument('[file...]', 'files to checksum, or with --check the lists to verify')
    .addOption(new Option('-a, --algorithm <name>', 'checksum algorithm').choices(ALGORITHMS).default('crc32'))
    .addOption(new Option('-f, --format <format>', 'how checksums are written').choices(FORMATS).default('hex'))
    .option('--tag', "write lines that name the algorithm: 'CRC32 (FILE) = CHECKSUM'")
    .option('-c, --check', 'read checksum lists from the FILEs and verify them')
    .option('--no-progress', 'never show a progress bar')
    .option('--ignore-missing', 'with --check: do not fail or report status for missing files')
    .option('--quiet', 'with --check: do not print OK for each verified file')
    .option('--status', 'with --check: print nothing, the exit status tells')
    .option('--strict', 'with --check: fail for improperly formatted checksum lines')
    .option('-w, --warn', 'with --check: warn about improperly formatted checksum lines')
    .version(version, '-V, --version')
    .addHelpText(
      'after',
      `
Each output line is the checksum, two blanks and the file name; --tag writes
'CRC32C (FILE) = CHECKSUM' instead, and --format sfv writes 'FILE CHECKSUM'
(upper-case hex, the SFV lists of rhash --sfv). Hex and base64 are of the four
big-endian bytes. --check reads all three kinds of line: a tagged line is
checked with the algorithm it names, any other with --algorithm, and the
checksums in the --format that the list was written in (SFV's always hex).
A progress bar shows on standard error, when it is a terminal, for inputs of
64 MiB or more.

Exit status: 0 on success, 1 if --check found a mismatch or no checksum line
(or, with --strict, an improperly formatted one), 2 for a bad option, 3 if a
file could not be read, 4 if the output could not be written, 5 if this
platform has no native binary.
`,
    )
    .showHelpAfterError("(run 'hwcrc --help' for usage)")
    .exitOverride()
    .configureOutput({
      writeOut: (s) => run.out(s),
      writeErr: (s) => run.err(s),
      outputError: (s, write) => write(`hwcrc: ${s.replace(/^error: /, '')}`),
    });
}

// The checksum functions, loaded only once they are needed, so that --help
// answers on an install without a binary.
function loadFunctions(run) {
  try {
    const native = require('../index.js');
    return { crc32: native.crc32, crc32c: native.crc32c };
  } catch (err) {
    if (!err || err.code !== 'HWCRC_NO_BINARY') throw err;
    const message = String(err.message).replace(/^hwcrc: /, '').replace(/\s*\n\s*/g, ' ');
    run.err(`hwcrc: ${Buffer.from(message, 'utf8').toString('latin1')}\n`);
    run.fail(EXIT_NO_BINARY);
    return null;
  }
}

function usage(run, message) {
  run.err(`hwcrc: ${message}\n(run 'hwcrc --help' for usage)\n`);
  run.fail(EXIT_USAGE);
}

async function execute(args, run) {
  const program = buildProgram(run);
  try {
    program.parse(args, { from: 'user' });
  } catch (err) {
    if (!(err instanceof CommanderError)) throw err;
    if (err.exitCode !== 0) run.fail(EXIT_USAGE);
    return;
  }
  const options = program.opts();
  if (options.check) {
    if (options.tag) return usage(run, '--tag is meaningless when verifying checksums');
  } else {
    const given = Object.keys(CHECK_ONLY).find((key) => options[key]);
    if (given) return usage(run, `${CHECK_ONLY[given]} is meaningful only when verifying checksums (--check)`);
    if (options.tag && options.format === 'sfv') return usage(run, '--tag and --format sfv are two kinds of list; give one');
  }
  const functions = loadFunctions(run);
  if (functions === null) return;
  // isatty, not process.stderr.isTTY: that stream is made on first use, and
  // most runs need none.
  const progress = new Progress(options.progress && require('node:tty').isatty(2));
  const context = { run, progress, beforeLongRead: () => run.stdout.flush() };
  const files = program.args.length ? program.args : ['-'];
  if (options.check) {
    for (const list of files) await checkList(list, functions, options, context);
    return;
  }
  const style = options.format === 'sfv' ? 'sfv' : options.tag ? 'tag' : 'plain';
  const writeLine = lineWriter(style, options.algorithm, VALUE_FORMATS[options.format]);
  await printChecksums(files, functions[options.algorithm], writeLine, context);
}

// Runs the command with `argv` (the arguments after the program name) and
// resolves to its exit status. `fds` are the descriptors to write to.
async function main(argv, fds = { stdout: 1, stderr: 2 }) {
  const { args, lossy } = argumentBytes(argv);
  const run = new Run(new Output(fds.stdout, { buffered: true }), new Output(fds.stderr, { buffered: false }), lossy);
  try {
    await execute(args, run);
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

module.exports = { main, EXIT_OK, EXIT_MISMATCH, EXIT_USAGE, EXIT_UNREADABLE, EXIT_WRITE, EXIT_NO_BINARY };
