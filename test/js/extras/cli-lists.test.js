'use strict';
// Lists that the command writes read back as the same files, in every kind
// of line, value format and algorithm, whatever bytes the names hold; a
// changed file is always FAILED. And lists are read as streams: a list far
// larger than memory holds is checked in bounded memory.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const fc = require('fast-check');
const { skipUnless } = require('../lacks.js');

const root = path.resolve(__dirname, '../../..');
const { main } = require('../../../lib/cli/main.js');
const { listFormat, LIST_KINDS, VALUE_FORMATS, LINE_LIMIT, NameError } = require('../../../lib/cli/list-format.js');
const { OPTIONS } = require('../../../lib/cli/options.js');

const runs = Number(process.env.HWCRC_PROPERTY_RUNS || 200);
const propertyOptions = (share) => ({
  numRuns: Math.max(10, Math.round(runs * share)),
  ...(process.env.HWCRC_PROPERTY_SEED ? { seed: Number(process.env.HWCRC_PROPERTY_SEED) } : {}),
});

// Every way of writing a list: each --format, and each value format with
// --tag too (a --format that is not a value format is a kind of list).
const WRITERS = [];
for (const algorithm of OPTIONS.find((row) => row.long === 'algorithm').choices) {
  for (const format of OPTIONS.find((row) => row.long === 'format').choices) {
    WRITERS.push({ algorithm, format, args: ['-a', algorithm, '-f', format] });
    if (format in VALUE_FORMATS) WRITERS.push({ algorithm, format, args: ['-a', algorithm, '-f', format, '--tag'] });
  }
}

// Pieces of names, byte strings (one character a byte), from every class
// that a list line could take for something else.
const piece = fc.oneof(
  fc.constantFrom(';', '*', '\\', ' ', '  ', '\t', '\r', '\n', '\r\n', '(', ')', ') = ', ' (', '=', '-', '.', '#', '\\n', '\\\\'),
  fc.constantFrom('deadbeef  ', 'deadbeef *', 'DEADBEEF ', 'CRC32 (', 'CRC32C (', '4294967295  ', 'AAAAAA==  ', ' 0D15FC43', 'x) = cbf43926'),
  fc.string({ unit: fc.constantFrom(...'0123456789abcdefABCDEF'), minLength: 8, maxLength: 8 }),
  // Bytes that are not UTF-8, and the UTF-8 of wider characters.
  fc.uint8Array({ minLength: 1, maxLength: 3 }).map((b) => Buffer.from(b.map((x) => x | 0x80)).toString('latin1')),
  fc.constantFrom('caf\xc3\xa9', '\xe2\x82\xac', '\xf0\x9f\x98\x80', '\xa0', '\x85', '\x0b\x0c'),
  fc.string({ unit: fc.constantFrom(...'abcXYZ09_') , minLength: 1, maxLength: 6 }),
  fc.integer({ min: 100, max: 250 }).map((n) => 'n'.repeat(n)),
);
const fileName = fc
  .array(piece, { minLength: 1, maxLength: 6 })
  .map((pieces) => pieces.join(''))
  .filter((name) => name.length <= 255 && !['.', '..', '-'].includes(name) && !name.includes('/') && !name.includes('\0'));

// What a report line shows of a name, on a POSIX system.
const shown = (name) =>
  /[\\\n\r]/.test(name) ? `\\${name.replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\r/g, '\\r')}` : name;

// The command in this process with byte-string arguments; its outputs as
// byte strings.
async function command(dir, args) {
  const out = path.join(dir, '.out');
  const err = path.join(dir, '.err');
  const fds = { stdout: fs.openSync(out, 'w'), stderr: fs.openSync(err, 'w') };
  const before = process.cwd();
  try {
    process.chdir(dir);
    const status = await main(args, fds, { bytes: true });
    return { status, stdout: fs.readFileSync(out, 'latin1'), stderr: fs.readFileSync(err, 'latin1') };
  } finally {
    process.chdir(before);
    fs.closeSync(fds.stdout);
    fs.closeSync(fds.stderr);
  }
}

test('every list written reads back as the same files, and a changed file is FAILED', skipUnless('posix', 'byteFileNames'), async (t) => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-lists-'));
  t.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
  // A deep folder, for names of thousands of bytes.
  const deep = Array.from({ length: 14 }, (_, i) => `${i}${'d'.repeat(240)}`).join('/');
  fs.mkdirSync(path.join(scratch, 'template', deep), { recursive: true });
  let round = 0;
  const names = fc.uniqueArray(fc.tuple(fileName, fc.boolean(), fc.uint8Array({ maxLength: 40 })), {
    minLength: 1,
    maxLength: 4,
    selector: ([name, inDeep]) => (inDeep ? `${deep}/${name}` : name),
  });
  await fc.assert(
    fc.asyncProperty(names, async (entries) => {
      const dir = path.join(scratch, String(round++));
      fs.cpSync(path.join(scratch, 'template'), dir, { recursive: true });
      const files = entries.map(([name, inDeep, data]) => {
        const full = inDeep ? `${deep}/${name}` : name;
        fs.writeFileSync(Buffer.from(`${dir}/${full}`, 'latin1'), data);
        return full;
      });
      try {
        for (const { args, format } of WRITERS) {
          const what = `hwcrc ${args.join(' ')} -- ${JSON.stringify(files)}`;
          const written = await command(dir, [...args, '--', ...files]);
          assert.equal(written.status, 0, `${what}: ${written.stderr}`);
          assert.equal(written.stdout.split('\n').length, files.length + 1, `${what}: one line a file`);
          fs.writeFileSync(path.join(dir, '.list'), written.stdout, 'latin1');
          // Checked with what it was written with (-f sfv reads SFV's hex).
          const checkArgs = ['-a', args[1], '-f', format, '--strict', '--warn', '-c', '.list'];
          const ok = await command(dir, checkArgs);
          assert.equal(ok.stderr, '', `${what}: ${JSON.stringify(written.stdout)}`);
          assert.equal(ok.stdout, files.map((f) => `${shown(f)}: OK\n`).join(''), `${what}: ${JSON.stringify(written.stdout)}`);
          assert.equal(ok.status, 0, what);
          // One file changed: that one FAILED, the others OK.
          const changed = files.length - 1;
          const target = Buffer.from(`${dir}/${files[changed]}`, 'latin1');
          const original = fs.readFileSync(target);
          fs.writeFileSync(target, Buffer.concat([original, Buffer.of(0x21)]));
          const failed = await command(dir, checkArgs);
          fs.writeFileSync(target, original);
          const want = files.map((f, i) => `${shown(f)}: ${i === changed ? 'FAILED' : 'OK'}\n`).join('');
          assert.equal(failed.stdout, want, `${what}, one file changed`);
          assert.equal(failed.status, 1, what);
        }
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    }),
    propertyOptions(0.25),
  );
});

// Without files, on both kinds of system: each line written reads back as
// the name, the value and the algorithm it was written with, in every value
// format a check may be given (SFV lines), or the writer refuses it.
test('list lines read back on POSIX and Windows alike, names of any bytes', () => {
  const anyName = fc.oneof(fileName, fc.string({ unit: 'binary-ascii', minLength: 1, maxLength: 40 }), fileName.map((n) => `sub\\${n}\\u.bin`));
  for (const windows of [false, true]) {
    const { lineWriter, parseLine } = listFormat({ windows });
    fc.assert(
      fc.property(anyName, fc.integer({ min: 0, max: 0xffffffff }), (name, value) => {
        if (name.includes('\0')) return;
        for (const kind of LIST_KINDS) {
          for (const algorithm of ['crc32', 'crc32c']) {
            for (const [format, valueFormat] of Object.entries(VALUE_FORMATS)) {
              if (kind.valueFormat && kind.valueFormat !== valueFormat) continue;
              const line = lineWriter(kind.name, algorithm, valueFormat)(value, name);
              assert.ok(line.endsWith('\n') && !line.slice(0, -1).includes('\n'), 'one line');
              const readers = kind.valueFormat ? Object.values(VALUE_FORMATS) : [valueFormat];
              for (const reader of readers) {
                const read = parseLine(line.slice(0, -1), reader);
                const what = `${windows ? 'Windows' : 'POSIX'} ${kind.name} ${algorithm} ${format}: ${JSON.stringify(line)}`;
                assert.equal(read.kind, 'entry', what);
                assert.equal(read.name, name, what);
                assert.equal(read.expected, value, what);
                assert.equal(read.algorithm, kind.namesAlgorithm ? algorithm : null, what);
              }
            }
          }
        }
      }),
      propertyOptions(1),
    );
  }
});

test('Windows paths print as sha256sum for Windows prints them; names no line can hold are refused', () => {
  const windows = listFormat({ windows: true });
  const posix = listFormat({ windows: false });
  const hex = VALUE_FORMATS.hex;
  // A separator is no name backslash: the line is not escaped.
  assert.equal(windows.lineWriter('plain', 'crc32', hex)(0xcbf43926, 'sub\\u.bin'), 'cbf43926  sub\\u.bin\n');
  assert.equal(windows.lineWriter('tag', 'crc32', hex)(0xcbf43926, 'sub\\u.bin'), 'CRC32 (sub\\u.bin) = cbf43926\n');
  assert.equal(windows.lineWriter('sfv', 'crc32', hex)(0xcbf43926, 'sub\\u.bin'), 'sub\\u.bin CBF43926\n');
  assert.equal(windows.shownName('sub\\u.bin'), 'sub\\u.bin');
  assert.deepEqual(windows.parseLine('cbf43926  sub\\u.bin', hex), { kind: 'entry', name: 'sub\\u.bin', expected: 0xcbf43926, algorithm: null });
  // An SFV line that would start with the escape mark is escaped, and reads back.
  const rooted = windows.lineWriter('sfv', 'crc32', hex)(0xcbf43926, '\\dir\\u.bin');
  assert.equal(rooted, '\\\\\\dir\\\\u.bin CBF43926\n');
  assert.equal(windows.parseLine(rooted.trimEnd(), hex).name, '\\dir\\u.bin');
  // On POSIX a backslash is part of the name, escaped as sha256sum does.
  assert.equal(posix.lineWriter('plain', 'crc32', hex)(0xcbf43926, 'sub\\u.bin'), '\\cbf43926  sub\\\\u.bin\n');
  assert.equal(posix.shownName('sub\\u.bin'), '\\sub\\\\u.bin');
  // SFV names that read as comments or as plain lines.
  assert.equal(posix.lineWriter('sfv', 'crc32', hex)(1, ';x'), '\\;x 00000001\n');
  assert.equal(posix.lineWriter('sfv', 'crc32', hex)(1, 'deadbeef  x'), '\\deadbeef\\s\\sx 00000001\n');
  // A name longer than a list line may be: refused, never written.
  for (const { name } of LIST_KINDS) {
    assert.throws(() => posix.lineWriter(name, 'crc32', hex)(1, 'x'.repeat(LINE_LIMIT)), NameError);
  }
});

// A child process that checks a list from its standard input, fed by a
// generator, and reports its peak resident set (where the runtime tells it).
function checkStreamed(cwd, feed) {
  const probe = path.join(cwd, 'probe.js');
  fs.writeFileSync(
    probe,
    `const { main } = require(${JSON.stringify(path.join(root, 'lib/cli/main.js'))});
    main(process.argv.slice(2)).then((status) => {
      const usage = typeof process.resourceUsage === 'function' ? process.resourceUsage() : null;
      process.stderr.write('maxrss=' + (usage ? usage.maxRSS : 'unknown') + '\\n');
      process.exitCode = status;
    });`,
  );
  const child = spawn(process.execPath, [probe, '-c', '--warn', '-'], { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  child.stdin.on('error', () => {});
  const done = new Promise((resolve) => child.on('close', (status) => resolve({ status, stdout, stderr })));
  return (async () => {
    for (const chunk of feed()) {
      if (!child.stdin.write(chunk)) await new Promise((resolve) => child.stdin.once('drain', resolve));
    }
    child.stdin.end();
    const result = await done;
    const maxRss = /maxrss=(\d+)/.exec(result.stderr);
    return { ...result, maxRssMiB: maxRss ? Number(maxRss[1]) / 1024 : null };
  })();
}

// Over the 512 MiB that one string can hold, which a list read whole into
// memory would need.
test('a list of 640 MiB is checked in bounded memory; a line over the limit is improper, not fatal', { timeout: 300_000 }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-stream-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.writeFileSync(path.join(dir, 'a'), '123456789');
  const good = 'cbf43926  a\n';
  // Comment lines of 64 KiB, with a checked line every 16 MiB; one line of
  // 3 MiB (over the limit) early on, then more good lines.
  const comment = Buffer.from(`;${'c'.repeat(65534)}\n`);
  const block = Buffer.concat([...Array(256).fill(comment), Buffer.from(good)]);
  // Windows runs it under an emulation layer in the suites, whose pipes are
  // slow: a tenth there, which still shows the long line and the bound.
  const total = process.platform === 'win32' ? 64 : 640;
  const result = await checkStreamed(dir, function* () {
    yield Buffer.from(good);
    yield Buffer.alloc(3 << 20, 'x');
    yield Buffer.from('\n');
    for (let mib = 0; mib < total; mib += 16) yield block;
  });
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, 'a: OK\n'.repeat(1 + total / 16));
  assert.match(result.stderr, /^hwcrc: -: 2: improperly formatted checksum line: longer than 1048576 bytes$/m);
  assert.match(result.stderr, /WARNING: 1 line is improperly formatted/);
  // A whole list in memory would take its size at least, twice over as a string.
  if (result.maxRssMiB === null) {
    t.diagnostic('this runtime does not tell the peak resident set');
    return;
  }
  // The same command checking an empty list: what the runtime itself takes,
  // which an emulator (qemu, Wine) inflates, its translated code included.
  // Everywhere the list adds less than 100 MiB (read whole, it would add its
  // own size at least), and natively the whole stays under 128 MiB (a fifth
  // of the list; how much the collector lets grow differs between releases).
  const idle = await checkStreamed(dir, function* () {});
  const grown = result.maxRssMiB - idle.maxRssMiB;
  t.diagnostic(`peak resident set ${result.maxRssMiB.toFixed(1)} MiB, ${grown.toFixed(1)} MiB over an empty list's`);
  assert.ok(grown < 100, `the list added ${grown.toFixed(1)} MiB to the peak resident set`);
  if (idle.maxRssMiB < 50) assert.ok(result.maxRssMiB < 128, `peak resident set ${result.maxRssMiB.toFixed(1)} MiB`);
});
