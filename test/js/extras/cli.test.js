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
const { reference } = require('../../shared/reference.js');
const { Random, seed } = require('../../shared/random.js');
const { lacks, skipUnless } = require('../lacks.js');

const root = path.resolve(__dirname, '../../..');
const bin = path.join(root, 'bin/hwcrc.js');

// Independent checksums: zlib for CRC-32 (a bit-at-a-time loop where a
// runtime lacks zlib.crc32; the inputs here are small), a bit-at-a-time loop
// for CRC-32C.
const crc32Of = typeof zlib.crc32 === 'function' ? (b) => zlib.crc32(b) : (b) => reference.crc32(b);
const oracles = { crc32: crc32Of, crc32c: (b) => reference.crc32c(b) };
const formats = {
  hex: (v) => v.toString(16).padStart(8, '0'),
  decimal: (v) => String(v),
  base64: (v) => Buffer.from([v >>> 24, (v >>> 16) & 255, (v >>> 8) & 255, v & 255]).toString('base64'),
};

function run(args, { cwd, input, uid, gid, stdio, encoding = 'utf8', env } = {}) {
  const result = spawnSync(process.execPath, [bin, ...args], {
    cwd,
    input,
    uid,
    gid,
    stdio,
    env,
    encoding,
    timeout: 60_000,
  });
  if (result.error) throw result.error;
  return result;
}

// The command in this process, for tables of cases: the same main() that
// bin/hwcrc.js runs, its two outputs caught in files, without the cost of
// starting Node.js for each case (large under emulation). Cases that need
// standard input, a signal, a pipe or another user start a child process.
const { main } = require('../../../lib/cli/main.js');
// `stdout` or `stderr` may give a descriptor to write to instead.
async function command(args, { cwd, stdout, stderr } = {}) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-command-'));
  const files = { stdout: path.join(scratch, 'out'), stderr: path.join(scratch, 'err') };
  const fds = { stdout: fs.openSync(files.stdout, 'w'), stderr: fs.openSync(files.stderr, 'w') };
  const before = process.cwd();
  try {
    if (cwd) process.chdir(cwd);
    const status = await main(args, { stdout: stdout ?? fds.stdout, stderr: stderr ?? fds.stderr });
    return { status, stdout: fs.readFileSync(files.stdout, 'utf8'), stderr: fs.readFileSync(files.stderr, 'utf8') };
  } finally {
    process.chdir(before);
    fs.closeSync(fds.stdout);
    fs.closeSync(fds.stderr);
    fs.rmSync(scratch, { recursive: true, force: true });
  }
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

test('prints one line a file in every algorithm and format', { diagnostic: seed }, async (t) => {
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
      const result = await command(['-a', algorithm, '--format', format, ...names], { cwd: dir });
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
  assert.equal(mixed.stdout, `${formats.hex(crc32Of(files['text.txt']))}  text.txt\n${formats.hex(crc32Of(piped))}  -\n`);
  // The default algorithm is CRC-32, printed in hex.
  assert.equal((await command(['text.txt'], { cwd: dir })).stdout, `${formats.hex(crc32Of(files['text.txt']))}  text.txt\n`);
});

test('standard input that its parent made non-blocking', skipUnless('posix'), async (t) => {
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

test("agrees with the CRC-32 that gzip stores", skipUnless('posix'), async (t) => {
  requireTool('gzip');
  const dir = tempDir(t);
  const file = path.join(dir, 'data.bin');
  fs.writeFileSync(file, new Random('cli gzip').bytes(200_000));
  spawnSync('gzip', ['-k', file]);
  // gzip -lv: method, crc, date, time, compressed, uncompressed, ratio, name.
  const listing = spawnSync('gzip', ['-lv', `${file}.gz`], { encoding: 'utf8' }).stdout.trim().split('\n');
  const stored = listing[1].trim().split(/\s+/)[1];
  assert.match(stored, /^[0-9a-f]{8}$/);
  assert.equal((await command(['data.bin'], { cwd: dir })).stdout, `${stored}  data.bin\n`);
});

test('--check verifies a list that it printed', skipUnless('posix'), async (t) => {
  const dir = tempDir(t);
  const files = { 'a.txt': 'alpha\n', 'b c.txt': 'bravo\n', 'new\nline.txt': 'charlie\n', 'back\\slash.txt': 'delta\n' };
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
  const names = Object.keys(files);

  for (const [algorithm, format] of [['crc32', 'hex'], ['crc32c', 'base64'], ['crc32c', 'decimal']]) {
    const listed = await command(['-a', algorithm, '-f', format, ...names], { cwd: dir });
    assert.equal(listed.stdout.split('\n').length, names.length + 1, 'one line a file, newline names escaped');
    fs.writeFileSync(path.join(dir, 'list'), listed.stdout);
    const ok = await command(['-a', algorithm, '-f', format, '--check', 'list'], { cwd: dir });
    assert.equal(ok.status, 0, `${algorithm} ${format}: ${ok.stderr}`);
    assert.equal(ok.stdout, 'a.txt: OK\nb c.txt: OK\n\\new\\nline.txt: OK\n\\back\\\\slash.txt: OK\n');
    // The list can come from standard input.
    assert.equal(run(['-a', algorithm, '-f', format, '-c', '-'], { cwd: dir, input: listed.stdout }).status, 0);
    // The same list read with another algorithm fails.
    const other = algorithm === 'crc32' ? 'crc32c' : 'crc32';
    const wrong = await command(['-a', other, '-f', format, '-c', 'list'], { cwd: dir });
    assert.equal(wrong.status, 1);
    assert.match(wrong.stderr, /4 computed checksums did NOT match/);
  }

  // One changed file, one missing file, one damaged line.
  const list = fs.readFileSync(path.join(dir, 'list'), 'utf8'); // crc32c, decimal
  fs.writeFileSync(path.join(dir, 'a.txt'), 'alphA\n');
  let result = await command(['-a', 'crc32c', '-f', 'decimal', '-c', 'list'], { cwd: dir });
  assert.equal(result.status, 1);
  assert.match(result.stdout, /^a\.txt: FAILED\nb c\.txt: OK\n/);
  assert.match(result.stderr, /WARNING: 1 computed checksum did NOT match/);
  fs.rmSync(path.join(dir, 'b c.txt'));
  fs.writeFileSync(path.join(dir, 'list'), `${list}not a checksum line\n`);
  result = await command(['-a', 'crc32c', '-f', 'decimal', '-c', 'list'], { cwd: dir });
  assert.equal(result.status, 3, 'an unreadable file is never a success');
  assert.match(result.stdout, /^b c\.txt: FAILED open or read$/m);
  assert.match(result.stderr, /b c\.txt: No such file or directory/);
  assert.match(result.stderr, /WARNING: 1 line is improperly formatted/);
  assertNoStack(result, 'check with failures');

  // A list in another format has no line to check (base64 never reads as
  // hex; an eight-digit decimal would, so pass the format it was printed in).
  fs.writeFileSync(path.join(dir, 'list64'), (await command(['-f', 'base64', 'a.txt'], { cwd: dir })).stdout);
  result = await command(['-f', 'hex', '-c', 'list64'], { cwd: dir });
  assert.equal(result.status, 1);
  assert.equal(result.stdout, '');
  assert.match(result.stderr, /list64: no properly formatted checksum lines found/);

});

test('--tag and SFV lists: written, and read back whatever -a says', skipUnless('posix'), async (t) => {
  const dir = tempDir(t);
  const files = { 'a.txt': 'alpha\n', 'b c.txt': 'bravo\n', 'new\nline': 'charlie\n' };
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
  const names = Object.keys(files);
  const shown = (name) => (name.includes('\n') ? `\\${name.replace(/\n/g, '\\n')}` : name);
  const tags = { crc32: 'CRC32', crc32c: 'CRC32C' };
  const okLines = names.map((n) => `${shown(n)}: OK\n`).join('');

  for (const algorithm of ['crc32', 'crc32c']) {
    const sums = names.map((n) => oracles[algorithm](Buffer.from(files[n])));
    for (const [format, print] of Object.entries(formats)) {
      const tagged = await command(['--tag', '-a', algorithm, '-f', format, ...names], { cwd: dir });
      const want = names.map((n, i) => `${n.includes('\n') ? '\\' : ''}${tags[algorithm]} (${shown(n).replace(/^\\/, '')}) = ${print(sums[i])}\n`);
      assert.equal(tagged.stdout, want.join(''), `--tag ${algorithm} ${format}`);
      fs.writeFileSync(path.join(dir, 'tagged'), tagged.stdout);
      // The tag names the algorithm: another -a does not change it.
      const other = algorithm === 'crc32' ? 'crc32c' : 'crc32';
      const check = await command(['-c', '-a', other, '-f', format, 'tagged'], { cwd: dir });
      assert.equal(check.status, 0, `${algorithm} list checked with -a ${other}: ${check.stderr}`);
      assert.equal(check.stdout, okLines);
    }
    const sfv = await command(['-f', 'sfv', '-a', algorithm, ...names], { cwd: dir });
    const want = names.map((n, i) => `${shown(n)} ${formats.hex(sums[i]).toUpperCase()}\n`);
    assert.equal(sfv.stdout, want.join(''), `sfv ${algorithm}`);
    fs.writeFileSync(path.join(dir, 'list.sfv'), `; a comment\n${sfv.stdout}`);
    assert.equal((await command(['-c', '-a', algorithm, 'list.sfv'], { cwd: dir })).stdout, okLines, `sfv ${algorithm} read back`);
  }

  // One list with all three kinds of line, in CR LF, then several lists at
  // once, one of them on standard input.
  const crc32 = (n) => formats.hex(crc32Of(Buffer.from(files[n])));
  const crc32c = (n) => formats.hex(reference.crc32c(Buffer.from(files[n])));
  const mixed = `${crc32('a.txt')}  a.txt\r\nCRC32C (b c.txt) = ${crc32c('b c.txt')}\r\nb c.txt ${crc32('b c.txt').toUpperCase()}\r\n`;
  fs.writeFileSync(path.join(dir, 'mixed'), mixed);
  const result = await command(['-c', '--strict', 'mixed'], { cwd: dir });
  assert.equal(result.stdout, 'a.txt: OK\nb c.txt: OK\nb c.txt: OK\n');
  assert.equal(result.status, 0, result.stderr);
  const several = run(['-c', 'mixed', '-', 'mixed'], { cwd: dir, input: `${crc32('a.txt')}  a.txt\n` });
  assert.equal(several.stdout, `${result.stdout}a.txt: OK\n${result.stdout}`);
  assert.equal(several.status, 0);
  // With no list named, the list is standard input.
  assert.equal(run(['-c'], { cwd: dir, input: mixed }).stdout, result.stdout);
});

test('--check reads the lists that rhash writes, and refuses the algorithms it does not know', skipUnless('posix'), async (t) => {
  requireTool('rhash');
  requireTool('sha256sum');
  const dir = tempDir(t);
  const random = new Random('cli rhash');
  const names = ['one.bin', 'two words.bin', 'three.bin'];
  for (const name of names) fs.writeFileSync(path.join(dir, name), random.bytes(random.below(100_000)));
  const tool = (program, args) => {
    const made = spawnSync(program, [...args, ...names], { cwd: dir, encoding: 'utf8' });
    assert.equal(made.status, 0, made.stderr);
    return made.stdout;
  };
  const ok = names.map((n) => `${n}: OK\n`).join('');
  // [how the list was made, hwcrc's options]
  const cases = [
    [['rhash', ['--simple']], []],
    [['rhash', ['--simple', '--crc32c']], ['-a', 'crc32c']],
    [['rhash', ['--sfv']], []],
    [['rhash', ['--sfv', '--crc32c']], ['-a', 'crc32c']],
    [['rhash', ['--bsd', '--crc32']], ['-a', 'crc32c']],
    [['rhash', ['--bsd', '--crc32c']], []],
  ];
  for (const [[program, args], options] of cases) {
    fs.writeFileSync(path.join(dir, 'list'), tool(program, args));
    const result = await command(['-c', ...options, 'list'], { cwd: dir });
    const what = `${program} ${args.join(' ')}`;
    assert.equal(result.status, 0, `${what}: ${result.stderr}`);
    assert.equal(result.stdout, ok, what);
    assert.equal(result.stderr, '', what);
  }
  // And the other way: what hwcrc writes, rhash checks.
  for (const [args, rhashArgs] of [[[], ['--crc32']], [['-f', 'sfv'], []], [['-f', 'sfv', '-a', 'crc32c'], ['--crc32c']]]) {
    fs.writeFileSync(path.join(dir, 'ours'), (await command([...args, ...names], { cwd: dir })).stdout);
    const checked = spawnSync('rhash', ['--skip-ok', ...rhashArgs, '-c', 'ours'], { cwd: dir, encoding: 'utf8' });
    assert.equal(checked.status, 0, `rhash -c on hwcrc ${args.join(' ')}: ${checked.stdout}${checked.stderr}`);
  }
  // A tagged line of another algorithm is improperly formatted, and says so.
  fs.writeFileSync(path.join(dir, 'sha'), tool('sha256sum', ['--tag']));
  const sha = await command(['-c', '--warn', 'sha'], { cwd: dir });
  assert.equal(sha.status, 1);
  assert.match(sha.stderr, /^hwcrc: sha: 1: improperly formatted checksum line: unknown algorithm 'SHA256'$/m);
  assert.match(sha.stderr, /sha: no properly formatted checksum lines found/);
});

test("--check's options, with sha256sum's meanings", async (t) => {
  const dir = tempDir(t);
  fs.writeFileSync(path.join(dir, 'good'), 'good');
  fs.writeFileSync(path.join(dir, 'changed'), 'changed');
  const good = formats.hex(crc32Of(Buffer.from('good')));
  const lines = {
    good: `${good}  good\n`,
    changed: `${good}  changed\n`,
    missing: `${good}  missing\n`,
    improper: 'not a checksum line\n',
  };
  const list = (...kinds) => {
    const file = path.join(dir, `list-${kinds.join('-')}`);
    fs.writeFileSync(file, kinds.map((k) => lines[k]).join(''));
    return path.basename(file);
  };
  const notVerified = /no file was verified/;
  // [options, list, status, stdout, stderr pattern (or '' for none)]
  const cases = [
    [[], list('good', 'improper'), 0, 'good: OK\n', /WARNING: 1 line is improperly formatted/],
    [['--strict'], list('good', 'improper'), 1, 'good: OK\n', /WARNING: 1 line is improperly formatted/],
    [['--warn'], list('good', 'improper'), 0, 'good: OK\n', /list-good-improper: 2: improperly formatted checksum line/],
    [['--quiet'], list('good', 'changed'), 1, 'changed: FAILED\n', /WARNING: 1 computed checksum did NOT match/],
    [['--quiet'], list('good'), 0, '', ''],
    [['--status'], list('good', 'changed', 'improper'), 1, '', ''],
    [['--status'], list('good', 'improper'), 0, '', ''],
    [['--status', '--strict'], list('good', 'improper'), 1, '', ''],
    // A file that cannot be read is still named on stderr under --status, as sha256sum does.
    [['--status'], list('good', 'missing'), 3, '', /^hwcrc: missing: No such file or directory\n$/],
    [[], list('good', 'missing'), 3, 'good: OK\nmissing: FAILED open or read\n', /1 listed file could not be read/],
    [['--ignore-missing'], list('good', 'missing'), 0, 'good: OK\n', ''],
    [['--ignore-missing'], list('missing'), 1, '', notVerified],
    [['--ignore-missing'], list('changed', 'missing'), 1, 'changed: FAILED\n', /did NOT match/],
    [['--ignore-missing', '--status'], list('missing'), 1, '', ''],
  ];
  for (const [options, name, status, stdout, stderr] of cases) {
    const result = await command(['-c', ...options, name], { cwd: dir });
    const what = `-c ${options.join(' ')} ${name}`;
    assert.equal(result.status, status, `${what}: ${result.stderr}`);
    assert.equal(result.stdout, stdout, what);
    if (stderr === '') assert.equal(result.stderr, '', what);
    else assert.match(result.stderr, stderr, what);
    if (stderr !== notVerified) assert.doesNotMatch(result.stderr, notVerified, what);
  }
});

test('of --quiet, --status and --warn the last one counts, as in sha256sum', skipUnless('posix'), async (t) => {
  requireTool('sha256sum');
  const dir = tempDir(t);
  for (const name of ['good', 'changed']) fs.writeFileSync(path.join(dir, name), name);
  // The same list for both: a good line, a changed file, a bad line, a missing file.
  const list = (sum) => `${sum('good')}  good\n${sum('good')}  changed\nnot a checksum line\n${sum('good')}  missing\n`;
  const sha = (name) => require('node:crypto').createHash('sha256').update(name).digest('hex');
  fs.writeFileSync(path.join(dir, 'sha'), list(sha));
  fs.writeFileSync(path.join(dir, 'crc'), list((name) => formats.hex(crc32Of(Buffer.from(name)))));
  // What each says, but for its name (which some runtimes start it by its
  // path) and the wording of a bad line's warning.
  const told = (text, program) =>
    text
      .split('\n')
      .filter(Boolean)
      .map((line) => line.replace(new RegExp(`^(\\S*/)?${program}: `), '').replace(/improperly formatted .*$/, 'improperly formatted'));
  const modes = ['--quiet', '--status', '--warn', '-w'];
  const cases = [...modes.map((m) => [m]), ...modes.flatMap((a) => modes.filter((b) => b !== a).map((b) => [a, b]))];
  cases.push(['--quiet', '--status', '--warn'], ['--warn', '--status', '--quiet'], ['--status', '-w', '--quiet'], ['-cw', '--quiet'], ['--quiet', '-cw']);
  for (const options of cases) {
    const args = options[0] === '-cw' || options[1] === '-cw' ? options : ['-c', ...options];
    const gnu = spawnSync('sha256sum', [...args, 'sha'], { cwd: dir, encoding: 'utf8' });
    const ours = await command([...args, 'crc'], { cwd: dir });
    const what = args.join(' ');
    assert.deepEqual(told(ours.stdout, 'hwcrc'), told(gnu.stdout, 'sha256sum'), `${what}: standard output`);
    assert.deepEqual(told(ours.stderr, 'hwcrc'), told(gnu.stderr, 'sha256sum').map((l) => l.replace(/^sha: /, 'crc: ')), `${what}: standard error`);
    assert.equal(ours.status === 3 ? 1 : ours.status, gnu.status, what);
  }
});

test('every improper list line is named by its number under --warn, and never throws', async (t) => {
  const dir = tempDir(t);
  fs.writeFileSync(path.join(dir, 'f'), 'f');
  const sum = formats.hex(crc32Of(Buffer.from('f')));
  // [line, what --warn says of it]
  const cases = [
    ['', /empty line/],
    ['garbage', /neither CHECKSUM {2}NAME/],
    [`${sum.slice(1)}  f`, /'[0-9a-f]{7}' is not eight hex digits/],
    [`${sum}0  f`, /'[0-9a-f]{9}' is not eight hex digits/],
    [`${sum}\tf`, /neither/],
    [`MD5 (f) = ${sum}`, /unknown algorithm 'MD5'/],
    [`BLAKE2b (f) = ${sum}`, /unknown algorithm 'BLAKE2b'/],
    [`crc32 (f) = ${sum}`, /unknown algorithm 'crc32'/],
    [`CRC32 (f) = ${sum.slice(2)}`, /is not eight hex digits/],
    [`${sum}  f\0`, /a NUL byte/],
    [`\\${sum}  f\\x`, /a backslash that escapes nothing/],
    [`${sum}  f\r\r`, /No such file|improperly/],
  ];
  const text = [`${sum}  f`, ...cases.map(([line]) => line)].join('\n') + '\n';
  fs.writeFileSync(path.join(dir, '-'), text); // a list named '-' is standard input; './-' is this file
  const result = await command(['-c', '--warn', '--strict', './-'], { cwd: dir });
  assertNoStack(result, 'a list of bad lines');
  assert.match(result.stdout, /^f: OK\n/);
  const warnings = result.stderr.split('\n').filter((l) => l.includes('improperly formatted checksum line'));
  cases.forEach(([line, why], i) => {
    if (line.endsWith('\r\r')) return; // one CR is the line end; the name keeps the other
    const warning = warnings.find((w) => w.startsWith(`hwcrc: ./-: ${i + 2}: `));
    assert.ok(warning, `line ${i + 2} (${JSON.stringify(line)}) is reported: ${result.stderr}`);
    assert.match(warning, why, JSON.stringify(line));
  });
  assert.match(result.stderr, /WARNING: 11 lines are improperly formatted/);
  assert.equal(result.status, 3, 'f\\r is a missing file, the gravest failure');
  // --strict alone: counted, not named, and a failure.
  fs.writeFileSync(path.join(dir, 'strict'), `${sum}  f\nMD5 (f) = ${sum}\n`);
  const strict = await command(['-c', '--strict', 'strict'], { cwd: dir });
  assert.equal(strict.status, 1);
  assert.equal(strict.stderr, 'hwcrc: WARNING: 1 line is improperly formatted\n');
  // Bytes that are not UTF-8, and a very long line, are only more bad lines.
  fs.writeFileSync(path.join(dir, 'odd'), Buffer.concat([Buffer.from([0xff, 0xfe, 0x0a]), Buffer.alloc(1 << 20, 'x'), Buffer.from('\n')]));
  const odd = await command(['-c', 'odd'], { cwd: dir });
  assert.equal(odd.status, 1);
  assert.match(odd.stderr, /no properly formatted checksum lines found/);
  assertNoStack(odd, 'a list of odd bytes');
});

test('a write error is one line and a failure; a closed pipe keeps the failures so far', skipUnless('posix'), async (t) => {
  const dir = tempDir(t);
  fs.writeFileSync(path.join(dir, 'f'), 'f');
  const sum = formats.hex(crc32Of(Buffer.from('f')));
  fs.writeFileSync(path.join(dir, 'list'), `${sum}  f\n`);
  fs.writeFileSync(path.join(dir, 'bad-line'), `${sum}  f\nbad line\n`);
  const full = fs.openSync('/dev/full', 'w');
  t.after(() => fs.closeSync(full));
  const noSpace = 'hwcrc: write error: No space left on device\n';
  // As a process: one line, and the status.
  const child = run(['f'], { cwd: dir, stdio: ['ignore', full, 'pipe'] });
  assert.equal(child.status, 4);
  assert.equal(child.stderr, noSpace);
  // [arguments, stream that is full, status, stderr]
  const cases = [
    [['-c', 'list'], 'stdout', 4, noSpace],
    [['--help'], 'stdout', 4, noSpace],
    [['nope', 'f'], 'stdout', 4, `hwcrc: nope: No such file or directory\n${noSpace}`],
    // Standard error full: the status of what could not be said, or 4.
    [['nope'], 'stderr', 3, ''],
    [['-a', 'md5'], 'stderr', 2, ''],
    [['-c', '--warn', 'bad-line'], 'stderr', 4, ''],
  ];
  for (const [args, stream, status, stderr] of cases) {
    const result = await command(args, { cwd: dir, [stream]: full });
    const what = `hwcrc ${args.join(' ')} with ${stream} full`;
    assert.equal(result.status, status, `${what}: ${result.stderr}`);
    if (stream === 'stdout') assert.equal(result.stderr, stderr, what);
    else assert.match(result.stdout, /^(f: OK\n)?$/, what);
  }

  // A reader that stops after one line: the command stops too, with the
  // status of the failures before it. The outputs are several times what a
  // pipe holds, so the reader is gone long before the end; a failure after
  // that point is never reached, which shows that the command stopped.
  // Long names make long lines, so few files fill several pipes.
  const longName = 'f'.repeat(200);
  fs.writeFileSync(path.join(dir, longName), 'f');
  const lines = 2000;
  const many = Array(lines).fill(longName);
  const good = `${sum}  ${longName}\n`.repeat(lines);
  fs.writeFileSync(path.join(dir, 'long'), good);
  fs.writeFileSync(path.join(dir, 'bad-first'), `${'0'.repeat(8)}  f\n${good}`);
  fs.writeFileSync(path.join(dir, 'bad-last'), `${good}${'0'.repeat(8)}  f\n${sum}  nope\n`);
  const piped = (args) => {
    const command = 'set -o pipefail; "$0" "$@" | head -n1 >/dev/null';
    return spawnSync('bash', ['-c', command, process.execPath, bin, ...args], { cwd: dir, encoding: 'utf8' });
  };
  // [arguments, status, stderr]
  const pipeCases = [
    [many, 0, ''],
    [['nope', ...many], 3, 'hwcrc: nope: No such file or directory\n'],
    [[...many, 'nope'], 0, ''],
    [['-c', 'long'], 0, ''],
    [['-c', 'bad-first'], 1, ''],
    [['-c', 'bad-last'], 0, ''],
    [['-c', 'nope', 'long'], 3, 'hwcrc: nope: No such file or directory\n'],
  ];
  for (const [args, status, stderr] of pipeCases) {
    const result = piped(args);
    const what = `hwcrc ${args.slice(0, 2).join(' ').slice(0, 40)}... ${args[args.length - 1].slice(0, 40)} | head -n1`;
    assert.equal(result.status, status, `${what}: ${result.stderr}`);
    assert.equal(result.stderr, stderr, what);
  }
});

test('names that are not UTF-8 are read and printed by their bytes', skipUnless('posix', 'byteFileNames'), async (t) => {
  const dir = tempDir(t);
  const name = Buffer.from('bad\xff\xfename', 'latin1');
  const data = Buffer.from('not text');
  fs.writeFileSync(Buffer.concat([Buffer.from(`${dir}/`), name]), data);
  // Through a shell, since spawn's arguments are JavaScript strings.
  const command = `exec ${quote(process.execPath)} ${quote(bin)} "$(printf 'bad\\377\\376name')"`;
  const printed = spawnSync('sh', ['-c', command], { cwd: dir });
  assert.equal(printed.status, 0, String(printed.stderr));
  const want = Buffer.concat([Buffer.from(`${formats.hex(crc32Of(data))}  `), name, Buffer.from('\n')]);
  assert.ok(printed.stdout.equals(want), `printed ${JSON.stringify(printed.stdout.toString('latin1'))}`);
  // The list it printed checks, and names the file by the same bytes.
  const checked = run(['-c', '-'], { cwd: dir, input: printed.stdout, encoding: 'buffer' });
  assert.equal(checked.status, 0, String(checked.stderr));
  assert.ok(checked.stdout.equals(Buffer.concat([name, Buffer.from(': OK\n')])));

  // Where the bytes cannot be had (here: arguments that this process was not
  // started with), a name that is not found says why.
  const { main } = require('../../../lib/cli/main.js');
  const fds = { stdout: fs.openSync(path.join(dir, 'out'), 'w'), stderr: fs.openSync(path.join(dir, 'err'), 'w') };
  const status = await main([path.join(dir, 'bad\uFFFD\uFFFDname')], fds);
  fs.closeSync(fds.stdout);
  fs.closeSync(fds.stderr);
  assert.equal(status, 3);
  assert.match(fs.readFileSync(path.join(dir, 'err'), 'utf8'), /bad\uFFFD\uFFFDname: No such file or directory \(the name is not UTF-8, /);
});

// The command on a terminal (`script`), reading a sparse file of minutes:
// resolves once the bar shows, with the command's pid and its end.
function onTerminalWithBar(dir, shell) {
  const child = spawn('script', ['-qfec', `echo "pid=$$"; exec ${shell}`, '/dev/null'], { cwd: dir, stdio: ['pipe', 'pipe', 'pipe'] });
  let shown = '';
  let barShown;
  const bar = new Promise((resolve) => (barShown = resolve));
  child.stdout.on('data', (d) => {
    shown += d;
    const pid = /pid=(\d+)/.exec(shown);
    if (pid && /MiB/.test(shown)) barShown(Number(pid[1]));
  });
  const end = new Promise((resolve) => child.on('close', (status) => resolve({ status, shown })));
  end.then(() => barShown(null));
  return { child, bar, end };
}

test('every signal that ends the command while the bar shows leaves line wrapping on', { timeout: 120_000, ...skipUnless('posix') }, async (t) => {
  requireTool('script');
  const dir = tempDir(t);
  const huge = path.join(dir, 'huge');
  fs.closeSync(fs.openSync(huge, 'w'));
  fs.truncateSync(huge, 64 * 1024 ** 3); // sparse: a read of minutes, no disk
  const shell = [process.execPath, bin, 'huge'].map(quote).join(' ');
  const signals = ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT', 'SIGUSR2', 'SIGALRM', 'SIGVTALRM', 'SIGPROF', 'SIGXCPU', 'SIGXFSZ', 'SIGIO', 'SIGPWR', 'SIGSYS', 'SIGABRT'].filter(
    // SIGPWR is Node.js's alone to end on: Bun's engine suspends its threads
    // with it, and Deno keeps a handler of its own that swallows it.
    (signal) => signal in os.constants.signals && !(signal === 'SIGPWR' && (process.versions.bun || globalThis.Deno)),
  );
  // A few at a time: each one reads as fast as it can until its signal.
  for (let at = 0; at < signals.length; at += 4) {
    await Promise.all(
      signals.slice(at, at + 4).map(async (signal) => {
        const { child, bar, end } = onTerminalWithBar(dir, shell);
        const pid = await bar;
        // Ctrl-C on the terminal for SIGINT, as a user sends it; kill(1) for
        // the others, which every runtime's test runner can start.
        if (pid !== null && signal === 'SIGINT') child.stdin.write('\x03');
        else if (pid !== null) spawnSync('kill', ['-s', signal.slice(3), String(pid)]);
        const { status, shown } = await end;
        assert.ok(pid !== null, `${signal}: the bar showed: ${JSON.stringify(shown.slice(-200))}`);
        assert.equal(status, 128 + os.constants.signals[signal], `${signal}: the command died of it`);
        const off = shown.lastIndexOf('\x1b[?7l');
        assert.ok(off >= 0, `${signal}: the bar turned wrapping off`);
        assert.ok(shown.indexOf('\x1b[?7h', off) > off, `${signal}: and it was turned on again: ${JSON.stringify(shown.slice(-60))}`);
      }),
    );
  }
});

// The signals that end the command as they find it, with no handler of its
// own: Node.js ignores SIGPIPE (a closed reader is EPIPE) and SIGXFSZ (EFBIG),
// and starts its inspector on SIGUSR1.
const endingSignals = ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT', 'SIGUSR2', 'SIGALRM', 'SIGVTALRM', 'SIGPROF', 'SIGXCPU', 'SIGIO', 'SIGPWR', 'SIGSYS', 'SIGABRT'].filter(
  (signal) => signal in os.constants.signals && !(signal === 'SIGPWR' && (process.versions.bun || globalThis.Deno)),
);

test('a signal at any moment of a write to a slow pipe leaves only whole lines there', { timeout: 120_000, diagnostic: seed, ...skipUnless('posix') }, async (t) => {
  requireTool('mkfifo');
  const dir = tempDir(t);
  const random = new Random('cli slow pipe');
  // Far more lines than a pipe holds, of every length up to 200 bytes.
  const names = [];
  for (let i = 0; i < 3000; i++) {
    const name = `${i}-${'n'.repeat(random.below(190))}`;
    fs.writeFileSync(path.join(dir, name), random.bytes(random.below(64)));
    names.push(name);
  }
  const whole = await command(names, { cwd: dir });
  assert.equal(whole.status, 0, whole.stderr);
  // No core dumps from the signals that make one.
  const shell = ['-c', 'ulimit -c 0; exec "$@"', 'sh', process.execPath, bin, ...names];

  // One run into a FIFO read a few bytes at a time, or not at all until the
  // signal, the signal sent a random time after the first bytes came.
  async function cut(signal, stalled) {
    const fifo = path.join(dir, `fifo-${signal}`);
    fs.rmSync(fifo, { force: true });
    assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
    const reader = fs.openSync(fifo, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    const writer = fs.openSync(fifo, 'w');
    const child = spawn('sh', shell, { cwd: dir, stdio: ['ignore', writer, 'pipe'] });
    fs.closeSync(writer);
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const ended = new Promise((resolve) => child.on('exit', (code, killedBy) => resolve({ code, killedBy })));
    const chunks = [];
    const buffer = Buffer.alloc(1024);
    let killAt = null;
    for (;;) {
      if (killAt !== null && Date.now() >= killAt) {
        child.kill(signal);
        killAt = Infinity;
      }
      if (stalled && killAt !== Infinity && chunks.length > 0) {
        await sleep(1);
        continue;
      }
      let n;
      try {
        n = fs.readSync(reader, buffer, 0, 1 + random.below(1024), null);
      } catch (err) {
        if (err.code !== 'EAGAIN') throw err;
        n = -1;
      }
      if (n === 0) break;
      if (n > 0) {
        chunks.push(Buffer.from(buffer.subarray(0, n)));
        killAt ??= Date.now() + random.below(100);
      }
      await sleep(1);
    }
    fs.closeSync(reader);
    return { ...(await ended), stderr, out: Buffer.concat(chunks).toString('latin1') };
  }

  const cases = endingSignals.flatMap((signal) => [
    [signal, true],
    [signal, false],
  ]);
  for (let at = 0; at < cases.length; at += 4) {
    await Promise.all(
      cases.slice(at, at + 4).map(async ([signal, stalled]) => {
        const { code, killedBy, stderr, out } = await cut(signal, stalled);
        const what = `${signal}, reader ${stalled ? 'stalled' : 'slow'}, ${out.length} bytes`;
        assert.equal(killedBy, signal, `${what}: the command died of the signal (status ${128 + os.constants.signals[signal]}), not ${code}: ${stderr}`);
        assert.ok(out.length < whole.stdout.length, `${what}: the signal came before the end`);
        assert.ok(out === '' || out.endsWith('\n'), `${what}: the last line is whole: ${JSON.stringify(out.slice(-80))}`);
        assert.ok(whole.stdout.startsWith(out), `${what}: every line is one the command prints`);
        if (out === '') return;
        fs.writeFileSync(path.join(dir, `list-${signal}`), out, 'latin1');
        const checked = await command(['-c', `list-${signal}`], { cwd: dir });
        assert.equal(checked.stderr, '', what);
        assert.equal(checked.status, 0, what);
      }),
    );
  }
});

// A copy of the package (no build/, no prebuilds/; wasm/ if asked), in a
// folder beside the node_modules that holds its dependencies, so that they
// resolve as they would for the package itself: the checkout's own, or the
// one an install put it in. (Links to them cannot be made everywhere: not
// across drives under Wine.)
function packageCopy(t, { wasm }) {
  let modules = null;
  for (let up = root; !modules; up = path.dirname(up)) {
    if (fs.existsSync(path.join(up, 'node_modules', 'fast-check', 'package.json'))) modules = path.join(up, 'node_modules');
    else assert.notEqual(up, path.dirname(up), `the dependencies are installed nowhere above ${root}`);
  }
  const dir = fs.mkdtempSync(path.join(path.dirname(modules), '.hwcrc-lonely-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const entries = ['index.js', 'package.json', 'lib', 'bin', ...(wasm ? ['wasm'] : [])];
  for (const entry of entries) fs.cpSync(path.join(root, entry), path.join(dir, entry), { recursive: true });
  fs.writeFileSync(path.join(dir, 'f'), 'f');
  return { dir, bin: path.join(dir, 'bin/hwcrc.js'), modules };
}

test('any failure to load the package: one line with the reason, status 5, and --help still answers', (t) => {
  assert.ok(fs.existsSync(path.join(root, 'wasm', 'integrity.json')), 'the WebAssembly build is made first (node install/build-wasm.js)');
  const env = (vars) => {
    // Nothing that names a binary elsewhere, but what the case sets.
    const out = { ...process.env, ...vars };
    for (const name of ['HWCRC_BINARY', 'HWCRC_ADDON', 'HWCRC_BACKEND']) if (!(name in vars)) delete out[name];
    return out;
  };
  const damage = (dir) => {
    for (const file of ['hwcrc.wasm', 'hwcrc.simd.wasm']) {
      const bytes = fs.readFileSync(path.join(dir, 'wasm', file));
      bytes[bytes.length >> 1] ^= 0xff;
      fs.writeFileSync(path.join(dir, 'wasm', file), bytes);
    }
  };
  // Another Node-API addon, which loads but is not this package's: a peer of
  // the benchmarks, built by npm ci.
  // An installed package's tests have no dev dependencies to take it from.
  const { modules } = packageCopy(t, { wasm: false });
  const otherAddon = path.join(modules, 'sse4_crc32', 'build', 'Release', 'crc32c.node');
  if (!lacks.checkout) assert.ok(fs.existsSync(otherAddon), `${otherAddon} is built by npm ci`);
  // [what, wasm/ copied, change to the copy, variables, what the line says]
  // A platform package installed beside the dependencies (an installed
  // package's tests) would serve the cases that want no binary at all; with
  // the native backend demanded, the loader's variable names one that is not
  // there instead.
  const { PLATFORMS } = require('../../../lib/backend/platforms.js');
  const platformInstalled = PLATFORMS.some((row) => {
    try {
      return Boolean(require.resolve(`${row.package}/package.json`, { paths: [path.dirname(modules)] }));
    } catch {
      return false;
    }
  });
  const absent = path.join(path.dirname(modules), 'absent.node');
  const cases = [
    ['the native backend demanded, no binary', true, null, { HWCRC_BACKEND: 'native', HWCRC_BINARY: absent }, /no native binary/],
    ['HWCRC_BACKEND in the wrong case', true, null, { HWCRC_BACKEND: 'Native' }, /HWCRC_BACKEND/],
    ['a damaged WebAssembly build, demanded', true, damage, { HWCRC_BACKEND: 'wasm' }, /damaged|WebAssembly/],
    ['a damaged WebAssembly build and no binary', true, damage, {}, /damaged|WebAssembly/],
    ['integrity.json holding null', true, (dir) => fs.writeFileSync(path.join(dir, 'wasm', 'integrity.json'), 'null'), { HWCRC_BACKEND: 'wasm' }, /./],
    ['no binary and no WebAssembly build at all', false, null, {}, /WebAssembly|no native binary/],
    ...(lacks.checkout ? [] : [['HWCRC_BINARY naming another addon', true, null, { HWCRC_BACKEND: 'native', HWCRC_BINARY: otherAddon }, /not this package's|crc32/]]),
  ];
  for (const [what, wasm, change, vars, why] of cases) {
    if (platformInstalled && !('HWCRC_BACKEND' in vars)) continue;
    const copy = packageCopy(t, { wasm });
    if (change) change(copy.dir);
    const result = spawnSync(process.execPath, [copy.bin, 'f'], { cwd: copy.dir, encoding: 'utf8', env: env(vars) });
    assert.equal(result.status, 5, `${what}: ${result.stderr}`);
    assert.equal(result.stdout, '', what);
    assert.match(result.stderr, /^hwcrc: [^\n]+\n$/, `${what}: one line`);
    assert.match(result.stderr, why, what);
    assertNoStack(result, what);
    const help = spawnSync(process.execPath, [copy.bin, '--help'], { cwd: copy.dir, encoding: 'utf8', env: env(vars) });
    assert.equal(help.status, 0, `${what}: --help: ${help.stderr}`);
    assert.match(help.stdout, /Exit status/);
  }
});

test('bad options and unreadable inputs: a message, an exit code, no stack trace', async (t) => {
  const dir = tempDir(t);
  fs.writeFileSync(path.join(dir, 'good'), 'good');
  fs.mkdirSync(path.join(dir, 'folder'));
  const good = `${formats.hex(crc32Of(Buffer.from('good')))}  good\n`;
  // [arguments, exit status, stdout, stderr pattern]
  const cases = [
    [['nope'], 3, '', /^hwcrc: nope: No such file or directory\n$/],
    [['folder'], 3, '', /^hwcrc: folder: Is a directory\n$/],
    [['good', 'nope', 'good'], 3, good + good, /nope: No such file or directory/],
    // Windows reports a path through a file as one that does not exist.
    [['good/x'], 3, '', process.platform === 'win32' ? /good\/x: No such file or directory/ : /good\/x: Not a directory/],
    [['-a', 'md5', 'good'], 2, '', /argument 'md5' is invalid\. Allowed choices are crc32, crc32c/],
    [['--format', 'octal', 'good'], 2, '', /argument 'octal' is invalid/],
    [['--frobnicate'], 2, '', /unknown option '--frobnicate'/],
    [['-a'], 2, '', /argument missing/],
    [['--tag', '-c', 'good'], 2, '', /--tag is meaningless when verifying checksums/],
    [['--warn', 'good'], 2, '', /--warn is meaningful only when verifying checksums/],
    [['--tag', '-f', 'sfv', 'good'], 2, '', /--tag and --format sfv are two kinds of list/],
    [['--check', 'nope'], 3, '', /nope: No such file or directory/],
    [['--check', 'folder'], 3, '', /folder: Is a directory/],
  ];
  for (const [args, status, stdout, stderr] of cases) {
    const result = await command(args, { cwd: dir });
    const what = `hwcrc ${args.join(' ')}`;
    assert.equal(result.status, status, `${what}: ${result.stderr}`);
    assert.equal(result.stdout, stdout, what);
    assert.match(result.stderr, stderr, what);
    assertNoStack(result, what);
  }
  assert.equal((await command(['--help'])).status, 0);
  assert.match((await command(['--help'])).stdout, /Exit status: 0 on success/);
  assert.equal((await command(['--version'])).stdout.trim(), require('hwcrc/package.json').version);
});

test('a file it may not read: permission denied', skipUnless('posix'), (t) => {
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

test('a progress bar on a terminal, for large inputs only', skipUnless('zlibCrc32', 'posix'), (t) => {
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

  // Standard error on the terminal, standard output a pipe: whatever reads
  // the pipe may write to the same terminal (here cat), and the bar would
  // overwrite its lines, so there is none. Standard output in a file keeps it.
  const shell = (redirect) => {
    const command = `${[process.execPath, bin, 'large'].map(quote).join(' ')} ${redirect}`;
    const result = spawnSync('script', ['-qfec', command, '/dev/null'], { cwd: dir, encoding: 'utf8', timeout: 60_000 });
    assert.equal(result.status, 0, result.stdout + result.stderr);
    return result.stdout;
  };
  const throughPipe = shell('| cat');
  assert.doesNotMatch(throughPipe, /MiB/, 'no bar when standard output is a pipe');
  assert.ok(!throughPipe.includes('\x1b[?7l'), 'and line wrapping left alone');
  assert.equal(throughPipe.replace(/\r/g, ''), `${want}\n`);
  assert.doesNotMatch(shell('| cat >/dev/null'), /MiB/, 'nor when the pipe goes elsewhere: which it is cannot be known');
  assert.match(shell('> sums'), /\d+% \| \d+\/96 MiB/, 'a bar when standard output is a file');
  assert.equal(fs.readFileSync(path.join(dir, 'sums'), 'utf8'), `${want}\n`);
});
