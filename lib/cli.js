'use strict';
// The hwcrc command: checksums files, or verifies a list that it printed.
// Every failure that a user can cause (a bad option, a file that cannot be
// read, a list that does not match) ends in a one-line message and an exit
// code, never in a stack trace.

const fs = require('node:fs');
const { Command, Option, CommanderError } = require('commander');
const cliProgress = require('cli-progress');
const native = require('../index.js');
const { toHex, toBase64 } = require('./format.js');

const EXIT_OK = 0;
const EXIT_MISMATCH = 1; // --check: a checksum differs, or the list has no usable line
const EXIT_USAGE = 2; // bad option or argument
const EXIT_UNREADABLE = 3; // a file could not be opened or read

// Plain blocking reads into one reused buffer: measured faster here than
// the thread pool's asynchronous reads, which pay a round trip per chunk. The
// loop yields to the event loop between chunks so that signals and the
// progress bar are still served.
const CHUNK_BYTES = 1 << 20;
const PROGRESS_MIN_BYTES = 64 << 20;

const ALGORITHMS = { crc32: native.crc32, crc32c: native.crc32c };

// Each format prints a checksum and reads it back; reading accepts only what
// printing would give (hex in either case), so a damaged line is refused.
const FORMATS = {
  hex: {
    print: toHex,
    parse: (text) => (/^[0-9a-fA-F]{8}$/.test(text) ? parseInt(text, 16) : null),
  },
  decimal: {
    print: String,
    parse: (text) => (/^(0|[1-9][0-9]{0,9})$/.test(text) && Number(text) <= 0xffffffff ? Number(text) : null),
  },
  base64: {
    print: toBase64,
    parse: (text) => {
      if (!/^[A-Za-z0-9+/]{6}==$/.test(text)) return null;
      const value = Buffer.from(text, 'base64').readUInt32BE(0);
      return toBase64(value) === text ? value : null;
    },
  },
};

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
  // fs refuses a name with a NUL byte (one can come from a --check list).
  ERR_INVALID_ARG_VALUE: 'Invalid file name',
};

// A failure to read one input: reported, counted, and the run goes on.
class InputError extends Error {
  constructor(name, cause) {
    const reason = REASONS[cause.code] || (cause.code ? `${cause.code}: ${cause.message}` : cause.message);
    super(`${name}: ${reason}`);
    this.code = cause.code;
  }
}

function isSystemError(err) {
  if (!(err instanceof Error) || typeof err.code !== 'string') return false;
  return typeof err.syscall === 'string' || err.code === 'ERR_INVALID_ARG_VALUE';
}

// Names with a newline or a backslash are escaped, and the line is marked
// with a leading backslash, so that every name survives a round trip
// through --check.
function escapeName(name) {
  if (!/[\\\n\r]/.test(name)) return { name, escaped: false };
  return { name: name.replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\r/g, '\\r'), escaped: true };
}

function unescapeName(text) {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c !== '\\') {
      out += c;
      continue;
    }
    const next = text[++i];
    if (next === '\\') out += '\\';
    else if (next === 'n') out += '\n';
    else if (next === 'r') out += '\r';
    else return null;
  }
  return out;
}

function formatLine(text, fileName) {
  const { name, escaped } = escapeName(fileName);
  return `${escaped ? '\\' : ''}${text}  ${name}\n`;
}

// One list line: CHECKSUM, two blanks (or a blank and '*'), NAME.
function parseLine(line, format) {
  let escaped = false;
  if (line.startsWith('\\')) {
    escaped = true;
    line = line.slice(1);
  }
  const match = /^(\S+) [ *](.+)$/.exec(line);
  if (!match) return null;
  const expected = format.parse(match[1]);
  if (expected === null) return null;
  const name = escaped ? unescapeName(match[2]) : match[2];
  if (name === null) return null;
  return { expected, name };
}

class Progress {
  constructor(enabled, stream) {
    this.enabled = enabled;
    this.stream = stream;
  }

  // A bar for one input of `total` bytes, or a no-op when it is not wanted.
  start(total, name) {
    if (!this.enabled || total < PROGRESS_MIN_BYTES) return { tick() {}, stop() {} };
    const bar = new cliProgress.SingleBar(
      {
        stream: this.stream,
        format: '{bar} {percentage}% | {value}/{total} MiB | ETA {eta_formatted} | {name}',
        formatValue: (v, options, type) =>
          type === 'value' || type === 'total' ? String(Math.floor(v / 1048576)) : String(v),
        clearOnComplete: true,
        // Left visible: a Ctrl-C during a blocking read must not leave it hidden.
        hideCursor: false,
      },
      cliProgress.Presets.shades_classic,
    );
    bar.start(total, 0, { name });
    let done = 0;
    return {
      tick(bytes) {
        done += bytes;
        bar.update(done);
      },
      stop() {
        bar.stop();
      },
    };
  }
}

// Reads `fd` to its end from `state` on. Gives the state, or, when the
// descriptor turns out to be non-blocking and has nothing yet, the state so
// far and `again` so that the caller can go on another way.
async function checksumFd(fd, fn, bar, state = 0) {
  const buffer = Buffer.allocUnsafe(CHUNK_BYTES);
  for (;;) {
    let bytesRead;
    try {
      bytesRead = fs.readSync(fd, buffer, 0, CHUNK_BYTES, null);
    } catch (err) {
      if (err.code === 'EAGAIN') return { state, again: true };
      throw err;
    }
    if (bytesRead === 0) return { state, again: false };
    state = fn(buffer.subarray(0, bytesRead), state);
    bar.tick(bytesRead);
    await new Promise(setImmediate);
  }
}

// Standard input through its descriptor, like a file: a pipe gives up to its
// capacity a read, far more than the stream's chunks. A descriptor that a
// parent made non-blocking is read through process.stdin instead.
async function checksumStdin(fn, progress) {
  const stat = fs.fstatSync(0);
  const bar = progress.start(stat.isFile() ? stat.size : 0, '-');
  try {
    let { state, again } = await checksumFd(0, fn, bar);
    if (again) for await (const chunk of process.stdin) state = fn(chunk, state);
    return state;
  } finally {
    bar.stop();
  }
}

async function checksumInput(name, fn, progress) {
  try {
    if (name === '-') return await checksumStdin(fn, progress);
    const fd = fs.openSync(name, 'r');
    try {
      const stat = fs.fstatSync(fd);
      if (stat.isDirectory()) throw Object.assign(new Error('is a directory'), { code: 'EISDIR', syscall: 'read' });
      const bar = progress.start(stat.isFile() ? stat.size : 0, name);
      try {
        return (await checksumFd(fd, fn, bar)).state;
      } finally {
        bar.stop();
      }
    } finally {
      fs.closeSync(fd);
    }
  } catch (err) {
    if (isSystemError(err)) throw new InputError(name, err);
    throw err;
  }
}

async function printChecksums(files, fn, format, io, progress) {
  let status = EXIT_OK;
  for (const name of files) {
    try {
      const value = await checksumInput(name, fn, progress);
      io.stdout.write(formatLine(format.print(value), name));
    } catch (err) {
      if (!(err instanceof InputError)) throw err;
      io.stderr.write(`hwcrc: ${err.message}\n`);
      status = EXIT_UNREADABLE;
    }
  }
  return status;
}

async function readList(list) {
  try {
    if (list === '-') {
      const chunks = [];
      for await (const chunk of process.stdin) chunks.push(chunk);
      return Buffer.concat(chunks).toString('utf8');
    }
    const stat = await fs.promises.stat(list);
    if (stat.isDirectory()) throw Object.assign(new Error('is a directory'), { code: 'EISDIR', syscall: 'read' });
    return await fs.promises.readFile(list, 'utf8');
  } catch (err) {
    if (isSystemError(err)) throw new InputError(list, err);
    throw err;
  }
}

function plural(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}

async function checkList(list, fn, format, io, progress) {
  let text;
  try {
    text = await readList(list);
  } catch (err) {
    if (!(err instanceof InputError)) throw err;
    io.stderr.write(`hwcrc: ${err.message}\n`);
    return EXIT_UNREADABLE;
  }
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  let improper = 0;
  let mismatched = 0;
  let unreadable = 0;
  let checked = 0;
  for (const line of lines) {
    const entry = parseLine(line.endsWith('\r') ? line.slice(0, -1) : line, format);
    if (entry === null) {
      improper++;
      continue;
    }
    checked++;
    const { name: shown, escaped } = escapeName(entry.name);
    const name = escaped ? `\\${shown}` : shown;
    try {
      const actual = await checksumInput(entry.name, fn, progress);
      if (actual === entry.expected) {
        io.stdout.write(`${name}: OK\n`);
      } else {
        mismatched++;
        io.stdout.write(`${name}: FAILED\n`);
      }
    } catch (err) {
      if (!(err instanceof InputError)) throw err;
      unreadable++;
      io.stderr.write(`hwcrc: ${err.message}\n`);
      io.stdout.write(`${name}: FAILED open or read\n`);
    }
  }
  if (checked === 0) {
    io.stderr.write(`hwcrc: ${list}: no properly formatted checksum lines found\n`);
    return EXIT_MISMATCH;
  }
  if (improper) io.stderr.write(`hwcrc: WARNING: ${plural(improper, 'line is', 'lines are')} improperly formatted\n`);
  if (unreadable) io.stderr.write(`hwcrc: WARNING: ${plural(unreadable, 'listed file', 'listed files')} could not be read\n`);
  if (mismatched) io.stderr.write(`hwcrc: WARNING: ${plural(mismatched, 'computed checksum', 'computed checksums')} did NOT match\n`);
  if (unreadable) return EXIT_UNREADABLE;
  return mismatched ? EXIT_MISMATCH : EXIT_OK;
}

function buildProgram(io) {
  const version = require('../package.json').version;
  return new Command('hwcrc')
    .description('Print or check CRC-32 and CRC-32C checksums. With no FILE, or when FILE is -, read standard input.')
    .argument('[file...]', 'files to checksum')
    .addOption(new Option('-a, --algorithm <name>', 'checksum algorithm').choices(Object.keys(ALGORITHMS)).default('crc32'))
    .addOption(new Option('-f, --format <format>', 'how checksums are written').choices(Object.keys(FORMATS)).default('hex'))
    .option('-c, --check <list>', 'read checksums from LIST (as printed by hwcrc) and verify them')
    .option('--no-progress', 'never show a progress bar')
    .version(version, '-V, --version')
    .addHelpText(
      'after',
      `
Each output line is the checksum, two blanks and the file name. Hex and base64
are of the four big-endian bytes. --check takes the same --algorithm and
--format that the list was printed with. A progress bar shows on standard
error, when it is a terminal, for inputs of 64 MiB or more.

Exit status: 0 on success, 1 if --check found a mismatch or no checksum line,
2 for a bad option, 3 if a file could not be read.
`,
    )
    .showHelpAfterError("(run 'hwcrc --help' for usage)")
    .exitOverride()
    .configureOutput({
      writeOut: (s) => io.stdout.write(s),
      writeErr: (s) => io.stderr.write(s),
      outputError: (s, write) => write(`hwcrc: ${s.replace(/^error: /, '')}`),
    });
}

// Runs the command with `argv` (the arguments after the program name) and
// resolves to its exit status.
async function main(argv, io = { stdout: process.stdout, stderr: process.stderr }) {
  const program = buildProgram(io);
  try {
    program.parse(argv, { from: 'user' });
  } catch (err) {
    if (err instanceof CommanderError) return err.exitCode === 0 ? EXIT_OK : EXIT_USAGE;
    throw err;
  }
  const options = program.opts();
  const files = program.args;
  const fn = ALGORITHMS[options.algorithm];
  const format = FORMATS[options.format];
  const progress = new Progress(options.progress && Boolean(io.stderr.isTTY), io.stderr);
  if (options.check !== undefined) {
    if (files.length) {
      io.stderr.write(`hwcrc: --check takes no FILE arguments (got '${files[0]}')\n`);
      return EXIT_USAGE;
    }
    return checkList(options.check, fn, format, io, progress);
  }
  return printChecksums(files.length ? files : ['-'], fn, format, io, progress);
}

module.exports = { main, EXIT_OK, EXIT_MISMATCH, EXIT_USAGE, EXIT_UNREADABLE };
