'use strict';
// The hwcrc command, run as a user runs it: a child process with files.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawn, spawnSync } = require('node:child_process');
const { setTimeout: sleep } = require('node:timers/promises');
const { reference, Random, seed, skipUnless } = require('../reference');

const root = path.resolve(__dirname, '../../..');
const bin = path.join(root, 'bin/hwcrc.js');

// Independent checksums: zlib for CRC-32, a bit-at-a-time loop for CRC-32C.
const oracles = { crc32: (b) => zlib.crc32(b), crc32c: (b) => reference.crc32c(b) };
const formats = {
  hex: (v) => v.toString(16).padStart(8, '0'),
  decimal: (v) => String(v),
  base64: (v) => Buffer.from([v >>> 24, (v >>> 16) & 255, (v >>> 8) & 255, v & 255]).toString('base64'),
};

function run(args, { cwd, input, uid, gid } = {}) {
  const result = spawnSync(process.execPath, [bin, ...args], {
    cwd,
    input,
    uid,
    gid,
    encoding: 'utf8',
    timeout: 60_000,
  });
  if (result.error) throw result.error;
  return result;
}

function assertNoStack(result, what) {
  assert.doesNotMatch(result.stderr, /^\s+at /m, `${what}: no stack trace`);
  assert.doesNotMatch(result.stderr, /internal error/, `${what}: not an internal error`);
}

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-cli-'));
  t.after(() => {
    fs.chmodSync(dir, 0o700);
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return dir;
}

// Shell quoting for the command line that `script` runs.
const quote = (s) => `'${s.replace(/'/g, "'\\''")}'`;

function requireTool(name) {
  const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
  assert.equal(found.status, 0, `this test needs '${name}' (scripts/setup-system.sh installs it)`);
}

test('prints one line a file in every algorithm and format', { diagnostic: seed, ...skipUnless('zlibCrc32') }, (t) => {
  const dir = tempDir(t);
  const random = new Random('cli files');
  // More than one read chunk, an empty file, and names that need no escaping.
  const files = {
    'empty.bin': new Uint8Array(0),
    'text.txt': Buffer.from('caf\u00e9 \u20ac\n'),
    'with blanks.bin': random.bytes(1000),
    'large.bin': random.bytes(3 * 1024 * 1024 + 17),
  };
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
  const names = Object.keys(files);
  for (const algorithm of ['crc32', 'crc32c']) {
    for (const [format, print] of Object.entries(formats)) {
      const result = run(['-a', algorithm, '--format', format, ...names], { cwd: dir });
      const want = names.map((n) => `${print(oracles[algorithm](files[n]))}  ${n}\n`).join('');
      assert.equal(result.stderr, '');
      assert.equal(result.stdout, want, `${algorithm} ${format}`);
      assert.equal(result.status, 0);
    }
  }
  // Standard input, with no FILE and as '-' between files.
  const piped = files['with blanks.bin'];
  const alone = run(['-a', 'crc32c'], { input: piped });
  assert.equal(alone.stdout, `${formats.hex(oracles.crc32c(piped))}  -\n`);
  const mixed = run(['text.txt', '-'], { cwd: dir, input: piped });
  assert.equal(mixed.stdout, `${formats.hex(zlib.crc32(files['text.txt']))}  text.txt\n${formats.hex(zlib.crc32(piped))}  -\n`);
  // The default algorithm is CRC-32, printed in hex.
  assert.equal(run(['text.txt'], { cwd: dir }).stdout, `${formats.hex(zlib.crc32(files['text.txt']))}  text.txt\n`);
});

test('standard input that its parent made non-blocking', async (t) => {
  requireTool('mkfifo');
  const dir = tempDir(t);
  const fifo = path.join(dir, 'fifo');
  assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
  // The flag lives on the open file, which the child shares as its stdin.
  const reader = fs.openSync(fifo, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
  const writer = fs.openSync(fifo, 'w');
  // Node's spawn makes fds 0 to 2 blocking again, so hand it over as fd 3 and
  // let a shell move it to the command's stdin.
  const command = `exec ${quote(process.execPath)} ${quote(bin)} -a crc32c <&3 3<&-`;
  const child = spawn('sh', ['-c', command], { stdio: ['ignore', 'pipe', 'pipe', reader] });
  fs.closeSync(reader);
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('close', resolve));
  // Nothing to read at first, then the data in pieces.
  await sleep(500);
  fs.writeSync(writer, '1234');
  await sleep(100);
  fs.writeSync(writer, '56789');
  fs.closeSync(writer);
  assert.equal(await exited, 0, stderr);
  assert.equal(stdout, 'e3069283  -\n');
});

test("agrees with the CRC-32 that gzip stores", (t) => {
  requireTool('gzip');
  const dir = tempDir(t);
  const file = path.join(dir, 'data.bin');
  fs.writeFileSync(file, new Random('cli gzip').bytes(200_000));
  spawnSync('gzip', ['-k', file]);
  // gzip -lv: method, crc, date, time, compressed, uncompressed, ratio, name.
  const listing = spawnSync('gzip', ['-lv', `${file}.gz`], { encoding: 'utf8' }).stdout.trim().split('\n');
  const stored = listing[1].trim().split(/\s+/)[1];
  assert.match(stored, /^[0-9a-f]{8}$/);
  assert.equal(run(['data.bin'], { cwd: dir }).stdout, `${stored}  data.bin\n`);
});

test('--check verifies a list that it printed', (t) => {
  const dir = tempDir(t);
  const files = { 'a.txt': 'alpha\n', 'b c.txt': 'bravo\n', 'new\nline.txt': 'charlie\n', 'back\\slash.txt': 'delta\n' };
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
  const names = Object.keys(files);

  for (const [algorithm, format] of [['crc32', 'hex'], ['crc32c', 'base64'], ['crc32c', 'decimal']]) {
    const listed = run(['-a', algorithm, '-f', format, ...names], { cwd: dir });
    assert.equal(listed.stdout.split('\n').length, names.length + 1, 'one line a file, newline names escaped');
    fs.writeFileSync(path.join(dir, 'list'), listed.stdout);
    const ok = run(['-a', algorithm, '-f', format, '--check', 'list'], { cwd: dir });
    assert.equal(ok.status, 0, `${algorithm} ${format}: ${ok.stderr}`);
    assert.equal(ok.stdout, 'a.txt: OK\nb c.txt: OK\n\\new\\nline.txt: OK\n\\back\\\\slash.txt: OK\n');
    // The list can come from standard input.
    assert.equal(run(['-a', algorithm, '-f', format, '-c', '-'], { cwd: dir, input: listed.stdout }).status, 0);
    // The same list read with another algorithm fails.
    const other = algorithm === 'crc32' ? 'crc32c' : 'crc32';
    const wrong = run(['-a', other, '-f', format, '-c', 'list'], { cwd: dir });
    assert.equal(wrong.status, 1);
    assert.match(wrong.stderr, /4 computed checksums did NOT match/);
  }

  // One changed file, one missing file, one damaged line.
  const list = fs.readFileSync(path.join(dir, 'list'), 'utf8'); // crc32c, decimal
  fs.writeFileSync(path.join(dir, 'a.txt'), 'alphA\n');
  let result = run(['-a', 'crc32c', '-f', 'decimal', '-c', 'list'], { cwd: dir });
  assert.equal(result.status, 1);
  assert.match(result.stdout, /^a\.txt: FAILED\nb c\.txt: OK\n/);
  assert.match(result.stderr, /WARNING: 1 computed checksum did NOT match/);
  fs.rmSync(path.join(dir, 'b c.txt'));
  fs.writeFileSync(path.join(dir, 'list'), `${list}not a checksum line\n`);
  result = run(['-a', 'crc32c', '-f', 'decimal', '-c', 'list'], { cwd: dir });
  assert.equal(result.status, 3, 'an unreadable file is never a success');
  assert.match(result.stdout, /^b c\.txt: FAILED open or read$/m);
  assert.match(result.stderr, /b c\.txt: No such file or directory/);
  assert.match(result.stderr, /WARNING: 1 line is improperly formatted/);
  assertNoStack(result, 'check with failures');

  // A list in another format has no line to check (base64 never reads as
  // hex; an eight-digit decimal would, so pass the format it was printed in).
  fs.writeFileSync(path.join(dir, 'list64'), run(['-f', 'base64', 'a.txt'], { cwd: dir }).stdout);
  result = run(['-f', 'hex', '-c', 'list64'], { cwd: dir });
  assert.equal(result.status, 1);
  assert.equal(result.stdout, '');
  assert.match(result.stderr, /list64: no properly formatted checksum lines found/);

  // A name that no file can have.
  result = run(['-c', '-'], { cwd: dir, input: '00000000  nul\0name\n' });
  assert.equal(result.status, 3);
  assert.match(result.stderr, /nul\0name: Invalid file name/);
  assertNoStack(result, 'check of a name with a NUL');
});

test('bad options and unreadable inputs: a message, an exit code, no stack trace', skipUnless('zlibCrc32'), (t) => {
  const dir = tempDir(t);
  fs.writeFileSync(path.join(dir, 'good'), 'good');
  fs.mkdirSync(path.join(dir, 'folder'));
  const good = `${formats.hex(zlib.crc32(Buffer.from('good')))}  good\n`;
  // [arguments, exit status, stdout, stderr pattern]
  const cases = [
    [['nope'], 3, '', /^hwcrc: nope: No such file or directory\n$/],
    [['folder'], 3, '', /^hwcrc: folder: Is a directory\n$/],
    [['good', 'nope', 'good'], 3, good + good, /nope: No such file or directory/],
    [['good/x'], 3, '', /good\/x: Not a directory/],
    [['-a', 'md5', 'good'], 2, '', /argument 'md5' is invalid\. Allowed choices are crc32, crc32c/],
    [['--format', 'octal', 'good'], 2, '', /argument 'octal' is invalid/],
    [['--frobnicate'], 2, '', /unknown option '--frobnicate'/],
    [['-a'], 2, '', /argument missing/],
    [['--check', 'list', 'good'], 2, '', /--check takes no FILE arguments/],
    [['--check', 'nope'], 3, '', /nope: No such file or directory/],
    [['--check', 'folder'], 3, '', /folder: Is a directory/],
  ];
  for (const [args, status, stdout, stderr] of cases) {
    const result = run(args, { cwd: dir });
    const what = `hwcrc ${args.join(' ')}`;
    assert.equal(result.status, status, `${what}: ${result.stderr}`);
    assert.equal(result.stdout, stdout, what);
    assert.match(result.stderr, stderr, what);
    assertNoStack(result, what);
  }
  assert.equal(run(['--help']).status, 0);
  assert.match(run(['--help']).stdout, /Exit status: 0 on success/);
  assert.equal(run(['--version']).stdout.trim(), require('hwcrc/package.json').version);
});

test('a file it may not read: permission denied', (t) => {
  const dir = tempDir(t);
  fs.chmodSync(dir, 0o755);
  const secret = path.join(dir, 'secret');
  fs.writeFileSync(secret, 'secret');
  fs.chmodSync(secret, 0o000);
  let as = {};
  if (process.getuid() === 0) {
    // Root reads any file, so run the command as an unprivileged user.
    as = { uid: 65534, gid: 65534 };
    const probe = spawnSync(process.execPath, ['-e', `require(${JSON.stringify(root)})`], { ...as, cwd: dir });
    if (probe.status !== 0) {
      t.skip('running as root, and the unprivileged user cannot load this checkout');
      return;
    }
  }
  const result = run(['secret'], { cwd: dir, ...as });
  assert.equal(result.status, 3, result.stderr);
  assert.equal(result.stdout, '');
  assert.equal(result.stderr, 'hwcrc: secret: Permission denied\n');
  const check = run(['--check', 'secret'], { cwd: dir, ...as });
  assert.equal(check.status, 3);
  assert.equal(check.stderr, 'hwcrc: secret: Permission denied\n');
});

test('a progress bar on a terminal, for large inputs only', skipUnless('zlibCrc32'), (t) => {
  requireTool('script');
  const dir = tempDir(t);
  const large = path.join(dir, 'large');
  fs.closeSync(fs.openSync(large, 'w'));
  fs.truncateSync(large, 96 * 1024 * 1024); // sparse: zeros, no disk
  fs.writeFileSync(path.join(dir, 'small'), 'small');
  const want = `${formats.hex(zlib.crc32(Buffer.alloc(96 * 1024 * 1024)))}  large`;

  const onTerminal = (args) => {
    const command = [process.execPath, bin, ...args].map(quote).join(' ');
    const result = spawnSync('script', ['-qfec', command, '/dev/null'], { cwd: dir, encoding: 'utf8', timeout: 60_000 });
    assert.equal(result.status, 0, result.stdout + result.stderr);
    return result.stdout;
  };
  const shown = onTerminal(['large']);
  assert.match(shown, /\d+% \| \d+\/96 MiB \| ETA .* \| large/, 'the bar names the file and its size');
  assert.ok(shown.includes(want), 'and the checksum line follows');
  assert.doesNotMatch(onTerminal(['small']), /MiB/, 'no bar for a small file');
  assert.doesNotMatch(onTerminal(['--no-progress', 'large']), /MiB/, '--no-progress');

  // Not a terminal: nothing but the result.
  const piped = run(['large'], { cwd: dir });
  assert.equal(piped.stdout, `${want}\n`);
  assert.equal(piped.stderr, '');
});
