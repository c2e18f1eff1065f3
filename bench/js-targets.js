'use strict';
// The calls from JavaScript as users make them (the package entry: the
// JavaScript short path in front of the backend), in two tables:
//   - where the JavaScript loop and each backend cross, per kind of input,
//     beside the limits lib/short-input.js uses;
//   - the targets for short inputs and strings, each a ratio to its peer
//     measured in this run, marked met or short.
// Each table is measured in a Node.js of its own, in which the short path
// is made once: V8 shares one function's type feedback among all the
// closures made from it, so a second wrapper in the same process (other
// limits, another backend) would slow the first. Entries are timed in
// rounds: each round times a short batch of every entry in a fresh random
// order, so a change in the machine's speed lands on all of them alike; a
// time is the median over the rounds, and a ratio the median of each
// round's ratio.
//   node bench/js-targets.js targets|crossovers-native|crossovers-wasm BUILD_DIR [--quick|--smoke]
// prints that table's rows as JSON; bench/run.js calls report().
const path = require('node:path');
const targetLines = require('./targets.js');

// Two timings of the very same call in one run differ by up to this much.
const SAME_CALL_NOISE = 0.02;
const zlib = require('node:zlib');

const root = path.resolve(__dirname, '..');
const { spawnSync } = require('node:child_process');
const { withShortInputs, LIMITS } = require(path.join(root, 'lib/short-input.js'));
const { encodingStrings, longStrings } = require(path.join(root, 'lib/long-strings.js'));
const { reference } = require(path.join(root, 'test/shared/reference.js'));

const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];

// A string whose UTF-8 form is exactly `bytes` long (as bench/run.js makes
// them): letters only, or two-, three- and four-byte characters with a few
// letters between.
function makeString(bytes, ascii) {
  if (ascii) return 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(Math.ceil(bytes / 36)).slice(0, bytes);
  let s = 'a\u00e9\u20ac\ud834\udd1eb'.repeat(Math.floor(bytes / 11));
  s += 'x'.repeat(bytes - Buffer.byteLength(s));
  return s;
}

function makeBytes(n) {
  const b = Buffer.alloc(n);
  for (let i = 0; i < n; i++) b[i] = (i * 131 + 7) & 0xff;
  return b;
}

// Nanoseconds a call of each entry ([name, fn]) on `input`, per round.
function rounds(entries, input, count) {
  const timeCalls = (fn, calls) => {
    let sink = 0;
    const start = process.hrtime.bigint();
    for (let k = 0; k < calls; k++) sink ^= fn(input);
    const ns = Number(process.hrtime.bigint() - start) / calls;
    if (sink === 0.5) console.log(''); // keeps `sink` alive
    return ns;
  };
  // Warmed up (optimised) first, then a batch of about 20 µs each.
  const batches = entries.map(([, fn]) => {
    let once = timeCalls(fn, 1);
    for (let calls = 1, spent = 0; spent < 2e7 && calls < 1e5; calls *= 2) {
      once = timeCalls(fn, calls);
      spent += once * calls;
    }
    return Math.max(1, Math.min(1e5, Math.ceil(20000 / Math.max(once, 1))));
  });
  const times = entries.map(() => []);
  for (let round = 0; round < count; round++) {
    const order = entries.map((_, i) => i).sort(() => Math.random() - 0.5);
    for (const i of order) times[i].push(timeCalls(entries[i][1], batches[i]));
  }
  return times;
}

function agree(entries, kind, input) {
  const bytes = typeof input === 'string' ? Buffer.from(input, 'utf8') : input;
  const want = reference[kind](bytes, 0);
  for (const [name, fn] of entries) {
    if (fn(input) >>> 0 !== want) throw new Error(`${name} gives a wrong ${kind} for ${bytes.length} bytes`);
  }
}

const sizeName = (n) => (n >= 1 << 20 ? `${n / (1 << 20)} MiB` : n >= 1024 ? `${n / 1024} KiB` : `${n} B`);
const fmtNs = (ns) => (ns >= 1e6 ? `${(ns / 1e6).toFixed(2)} ms` : ns >= 1e3 ? `${(ns / 1e3).toFixed(2)} µs` : `${ns.toFixed(1)} ns`);
const fmtRatio = (r) => `${r.toFixed(2)}×`;

const CROSS_LENGTHS = [8, 16, 24, 32, 40, 48, 64, 80, 96, 128, 192, 256];

// Where the loop here and a backend cross: for each length, the backend's
// time over the loop's (above 1, the loop is faster). The backend is called
// as the package calls it above the limits: strings to the native module
// encoded here first.
function crossoverRows(backendName, backend, { smoke, quick }) {
  const kinds = [
    ['Buffer', (n) => makeBytes(n), 'bytes'],
    ['ASCII string', (n) => makeString(n, true), 'string'],
    ['non-ASCII string', (n) => makeString(n, false), 'string'],
  ];
  const loop = withShortInputs(backend, { bytes: Infinity, string: Infinity });
  const strings = backendName === 'native' ? encodingStrings(backend.crc32c) : backend.crc32c;
  const call = (x) => (typeof x === 'string' ? strings(x, 0) : backend.crc32c(x));
  const rows = [];
  for (const [label, make, limitKey] of kinds) {
    const cells = [];
    let cross = null;
    let crossInput = null;
    for (const n of CROSS_LENGTHS) {
      const input = make(n);
      const entries = [
        ['loop', (x) => loop.crc32c(x)],
        ['call', call],
      ];
      agree(entries, 'crc32c', input);
      if (smoke) continue;
      const [a, b] = rounds(entries, input, quick ? 15 : 61);
      const ratio = median(b.map((t, r) => t / a[r]));
      // The first length from which the backend stays faster.
      if (ratio < 1 && cross === null) [cross, crossInput] = [n, input];
      else if (ratio >= 1) cross = null;
      cells.push(fmtRatio(ratio));
    }
    if (smoke) continue;
    const limit = LIMITS[backendName][limitKey];
    // A string's limit counts UTF-16 units; the lengths here are UTF-8 bytes.
    let where = cross === null ? `> ${CROSS_LENGTHS.at(-1)} B` : `${cross} B`;
    if (cross !== null && limitKey === 'string') where += ` (${crossInput.length} units)`;
    rows.push([`${backendName}, ${label}`, ...cells, where, `${limit}${limitKey === 'string' ? ' units' : ' B'}`]);
  }
  return rows;
}

// The targets: [label, input, kind, ours, [peers...], target ratio]. A
// ratio is our time over the fastest peer's in the same round.
function targetCases(entry, native, peers) {
  const empty = Buffer.alloc(0);
  const cases = [];
  const crc32Peers = [
    ['crc-32', (x) => (typeof x === 'string' ? peers.crc32js.str(x) : peers.crc32js.buf(x)) >>> 0],
    ['zlib.crc32', (x) => zlib.crc32(x)],
  ];
  const zlibOnly = [crc32Peers[1]];
  cases.push(['crc32, empty Buffer', empty, 'crc32', zlibOnly]);
  for (const n of [16, 64]) {
    cases.push([`crc32, Buffer ${n} B`, makeBytes(n), 'crc32', crc32Peers]);
    cases.push([`crc32c, Buffer ${n} B`, makeBytes(n), 'crc32c', [['crc-32/crc32c', (x) => peers.crc32cjs.buf(x) >>> 0]]]);
  }
  for (const ascii of [true, false]) {
    for (const n of [16, 1 << 20]) {
      cases.push([`crc32, ${ascii ? 'ASCII' : 'non-ASCII'} string ${sizeName(n)}`, makeString(n, ascii), 'crc32', zlibOnly]);
    }
  }
  // Against the native module called directly, as the package gave it
  // before the short path: never slower from 128 B up.
  const direct = { crc32: (x) => native.crc32(x), crc32c: (x) => native.crc32c(x) };
  const today = (kind) => [[`native ${kind} direct`, direct[kind]]];
  for (const n of [128, 1024, 65536, 1 << 20, 16 << 20, 64 << 20]) {
    for (const kind of ['crc32', 'crc32c']) cases.push([`${kind}, Buffer ${sizeName(n)} vs direct`, makeBytes(n), kind, today(kind)]);
  }
  for (const n of [128, 1024, 1 << 20]) {
    for (const ascii of [true, false]) {
      cases.push([`crc32, ${ascii ? 'ASCII' : 'non-ASCII'} string ${sizeName(n)} vs direct`, makeString(n, ascii), 'crc32', today('crc32')]);
    }
  }
  // One closure for each function, so each call site sees one target.
  const ours = { crc32: (x) => entry.crc32(x), crc32c: (x) => entry.crc32c(x) };
  return cases.map(([label, input, kind, against]) => [label, input, kind, [`hwcrc ${kind}`, ours[kind]], against]);
}

function targetRows(entry, native, peers, { smoke, quick }) {
  const rows = [];
  for (const [label, input, kind, ours, against] of targetCases(entry, native, peers)) {
    const entries = [ours, ...against];
    agree(entries, kind, input);
    if (smoke) continue;
    const times = rounds(entries, input, quick ? 11 : input.length >= 1 << 20 ? 31 : 101);
    const ratios = times[0].map((t, r) => t / Math.min(...times.slice(1).map((peer) => peer[r]))).sort((a, b) => a - b);
    const ratio = median(ratios);
    const quartiles = `${ratios[ratios.length >> 2].toFixed(2)}–${ratios[(3 * ratios.length) >> 2].toFixed(2)}`;
    const peerMedians = against.map(([name], i) => `${name} ${fmtNs(median(times[i + 1]))}`);
    // "No slower than the direct call" allows the noise of timing the same
    // native call twice in one run, as the kernel targets do.
    const bound = label.endsWith(' vs direct') ? 1 + SAME_CALL_NOISE : 1;
    rows.push([label, fmtNs(median(times[0])), peerMedians.join(', '), fmtRatio(ratio), quartiles, ratio <= bound ? 'met' : 'short',
      ratio, bound]);
  }
  return rows;
}

// One table, measured in a Node.js of its own.
function measured(what, buildDir, { smoke, quick }) {
  const flags = smoke ? ['--smoke'] : quick ? ['--quick'] : [];
  const child = spawnSync(process.execPath, [__filename, what, buildDir, ...flags], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'inherit'],
    maxBuffer: 1 << 24,
  });
  if (child.status !== 0) throw new Error(`bench/js-targets.js ${what} exited with ${child.status}`);
  return JSON.parse(child.stdout);
}

// The two tables, through bench/run.js's own printing.
function report({ out, printTable, smoke, quick, cpuFamily, buildDir }) {
  const targets = measured('targets', buildDir, { smoke, quick });
  const cross = [
    ...measured('crossovers-native', buildDir, { smoke, quick }),
    ...measured('crossovers-wasm', buildDir, { smoke, quick }),
  ];
  if (smoke) {
    out('Short-input targets and crossovers: every entry agrees with the reference');
    return;
  }
  out(`### Targets from JavaScript (CPU family ${cpuFamily || 'unknown'})\n`);
  out("The package entry's time over its peer's (the faster of the peers where there are two), the median of each round's ratio, with the range of the middle half of the rounds' ratios; the target is 1.00× or less. \"vs direct\" rows compare with the native module called directly, as the package gave it before its JavaScript short path; there the target is no slower, within the 2 % by which one call timed twice in a run differs.\n");
  printTable(['target', 'hwcrc', 'peer', 'time vs peer', 'middle half of the rounds', ''], targets.map((r) => r.slice(0, 6)));
  for (const [label, , , , , , ratio, bound] of targets) targetLines.collect(targetLines.line(label, ratio, { atMost: bound }));
  out('');
  out('### Where the JavaScript loop and the backends cross\n');
  out("Each backend's call (CRC-32C) over the loop in lib/short-input.js at each length of UTF-8 bytes: above 1 the loop is faster; the crossover is the length from which the call stays faster, beside the limit the package uses (bytes for a Buffer, UTF-16 units for a string).\n");
  printTable(['backend, input', ...CROSS_LENGTHS.map(sizeName), 'crossover', 'limit used'], cross);
  out('');
}

if (require.main === module) {
  const [what, buildDir] = process.argv.slice(2);
  const options = { smoke: process.argv.includes('--smoke'), quick: process.argv.includes('--quick') };
  const native = require(path.join(path.resolve(buildDir), 'hwcrc.node'));
  let rows;
  if (what === 'targets') {
    const entry = withShortInputs(native, LIMITS.native, longStrings);
    const peers = { crc32js: require('crc-32'), crc32cjs: require('crc-32/crc32c') };
    rows = targetRows(entry, native, peers, options);
  } else if (what === 'crossovers-native') {
    rows = crossoverRows('native', native, options);
  } else if (what === 'crossovers-wasm') {
    rows = crossoverRows('wasm', require(path.join(root, 'lib/backend/wasm.js')).loadWasm().exports, options);
  } else {
    throw new Error(`unknown table ${what}`);
  }
  process.stdout.write(JSON.stringify(rows));
}

module.exports = { report };
