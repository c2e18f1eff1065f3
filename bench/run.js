#!/usr/bin/env node
'use strict';
// npm run bench [-- --js] [-- --native] [-- --quick] [-- --smoke] [-- --markdown] [-- --runs=N]
//
// Builds what it measures (this module, the Node-API floor addon, the kernel
// benchmark and the native peers), then prints: calls from JavaScript beside
// the peers and the floor; the cost of a short call beside the Node-API calls
// it must make; the kernels beside ISA-L, zlib and a memory-read ceiling, as
// independent calls (throughput) and, up to 1 KiB, chained calls (latency);
// and the kernel targets as ratios to ISA-L. --runs=N runs the kernel
// benchmark N times and reports medians over the runs, with each target's
// range; the calls from JavaScript again under Bun (bench/bun.js); and the
// whole-process targets: the first require beside crc-32's (bench/startup.js)
// and the command beside its peers (bench/cli.js).
// --js or --native runs one side;
// --quick shortens every measurement (rough figures); --markdown also writes
// the whole report, with the machine and the date, to build/bench/report.md;
// --smoke builds everything, checks that every peer agrees with this module
// on every input, and runs each kernel benchmark for an instant, measuring
// nothing (for the tests).
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { printKernelTargets } = require('./kernel-targets.js');
const { cpuField } = require('./cpuinfo.js');

const root = path.resolve(__dirname, '..');
const buildDir = path.join(root, 'build', 'cmake-bench');
const outDir = path.join(root, 'build', 'bench');
const args = new Set(process.argv.slice(2));
const smoke = args.has('--smoke');
const quick = args.has('--quick') || smoke;
const runJs = !args.has('--native') || args.has('--js');
const runNative = !args.has('--js') || args.has('--native');
const markdown = args.has('--markdown');
const runsArg = process.argv.slice(2).find((a) => a.startsWith('--runs='));
const kernelRuns = smoke ? 1 : Math.max(1, Number(runsArg ? runsArg.slice('--runs='.length) : 1) || 1);

// Everything printed is also kept, so --markdown can write it out.
const report = [];
function out(line = '') {
  console.log(line);
  report.push(line);
}

function run(cmd, argv, opts = {}) {
  const r = spawnSync(cmd, argv, { stdio: ['ignore', 'inherit', 'inherit'], cwd: root, ...opts });
  if (r.error) throw new Error(`cannot run ${cmd}: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`${cmd} ${argv.join(' ')} exited with ${r.status}`);
  return r;
}

// --- set-up ---------------------------------------------------------------

function buildOwn() {
  const log = path.join(outDir, 'build.log');
  fs.mkdirSync(outDir, { recursive: true });
  const fd = fs.openSync(log, 'w');
  try {
    run(process.execPath, [path.join(root, 'install', 'build.js'), '--build-dir', buildDir, '--output-dir', outDir,
      '--', '-DHWCRC_BUILD_BENCH=ON'], { stdio: ['ignore', fd, fd] });
  } catch (e) {
    process.stderr.write(fs.readFileSync(log, 'utf8'));
    throw e;
  } finally {
    fs.closeSync(fd);
  }
}

// npm installs the native peers without running their install scripts, so
// their addons are built here, from their source, with npm's own node-gyp
// against the headers of the Node.js that runs this script.
function nodeGyp() {
  const candidates = [];
  if (process.env.npm_execpath) {
    candidates.push(path.resolve(path.dirname(process.env.npm_execpath), '..', 'node_modules', 'node-gyp', 'bin',
      'node-gyp.js'));
  }
  candidates.push(path.resolve(path.dirname(process.execPath), '..', 'lib', 'node_modules', 'npm', 'node_modules',
    'node-gyp', 'bin', 'node-gyp.js'));
  const found = candidates.find((c) => fs.existsSync(c));
  if (!found) throw new Error(`npm's bundled node-gyp not found (looked in ${candidates.join(', ')})`);
  return found;
}

function buildPeer(dir) {
  if (!fs.existsSync(path.join(dir, 'binding.gyp'))) return;
  if (fs.existsSync(path.join(dir, 'build', 'Release', 'crc32c.node'))) return;
  const nodedir = path.resolve(path.dirname(process.execPath), '..');
  const log = path.join(outDir, `peer-${path.basename(path.dirname(dir))}-${path.basename(dir)}.log`);
  const fd = fs.openSync(log, 'w');
  try {
    run(process.execPath, [nodeGyp(), 'rebuild', `--nodedir=${nodedir}`], { cwd: dir, stdio: ['ignore', fd, fd] });
  } catch (e) {
    process.stderr.write(fs.readFileSync(log, 'utf8'));
    throw e;
  } finally {
    fs.closeSync(fd);
  }
}

function setup() {
  buildOwn();
  const modules = path.join(root, 'node_modules');
  buildPeer(path.join(modules, 'sse4_crc32'));
  buildPeer(path.join(modules, 'fast-crc32c', 'node_modules', 'sse4_crc32'));
}

// --- formatting -------------------------------------------------------------

function fmtNs(ns) {
  if (ns >= 1e6) return `${(ns / 1e6).toFixed(2)} ms`;
  if (ns >= 1e3) return `${(ns / 1e3).toFixed(2)} µs`;
  return `${ns.toFixed(1)} ns`;
}

function fmtRate(bytes, ns) {
  return (bytes / ns).toFixed(bytes / ns >= 10 ? 1 : 2);
}

function fmtRatio(r) {
  if (!Number.isFinite(r)) return '';
  return `${r >= 10 ? r.toFixed(1) : r.toFixed(2)}×`;
}

function printTable(header, rows) {
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => String(r[i]).length)));
  const line = (cells) => `| ${cells.map((c, i) => (i === 0 ? String(c).padEnd(widths[i]) : String(c).padStart(widths[i]))).join(' | ')} |`;
  out(line(header));
  out(`| ${widths.map((w, i) => (i === 0 ? '-'.repeat(w) : `${'-'.repeat(w - 1)}:`)).join(' | ')} |`);
  for (const r of rows) out(line(r));
}

function sizeName(n) {
  if (n >= 1 << 20 && n % (1 << 20) === 0) return `${n >> 20} MiB`;
  if (n >= 1024 && n % 1024 === 0) return `${n >> 10} KiB`;
  return `${n} B`;
}

// --- JavaScript side ----------------------------------------------------------

// A string whose UTF-8 form is exactly `bytes` long: letters only, or a mix
// of two-, three- and four-byte characters with a few letters between.
function makeString(bytes, ascii) {
  if (ascii) return 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(Math.ceil(bytes / 36)).slice(0, bytes);
  const unit = 'aé€𝄞b'; // 1 + 2 + 3 + 4 + 1 bytes
  let s = unit.repeat(Math.floor(bytes / 11));
  s += 'x'.repeat(bytes - Buffer.byteLength(s));
  return s;
}

async function loadImplementations() {
  // The native module as the package entry gives it: the JavaScript short
  // path in front (lib/short-input.js), long strings encoded there.
  const native = require(path.join(outDir, 'hwcrc.node'));
  const { withShortInputs, LIMITS } = require(path.join(root, 'lib', 'short-input.js'));
  const hwcrc = withShortInputs(native, LIMITS.native, true);
  const floor = require(path.join(outDir, 'bench_floor.node'));
  const zlib = require('node:zlib');
  const crc32Js = require('crc-32');
  const crc32cJs = require('crc-32/crc32c');
  const { crc32c: awsCrc32c } = require('@aws-crypto/crc32c');
  const sse4 = require('sse4_crc32');
  const fastCrc32c = require('fast-crc32c');
  const hashWasm = require('hash-wasm');
  const { polynomials } = require(path.join(root, 'test', 'shared', 'reference.js'));
  const wasm32 = await hashWasm.createCRC32(polynomials.crc32);
  const wasm32c = await hashWasm.createCRC32(polynomials.crc32c);
  const fromHex = (h) => parseInt(h, 16) >>> 0;

  // [name, function, role]; role "ours", "peer" or "floor". Each returns the
  // checksum as an unsigned number, so they can be checked against each other.
  const crc32 = [
    ['hwcrc crc32', (x) => hwcrc.crc32(x), 'ours'],
    ['zlib.crc32', (x) => zlib.crc32(x), 'peer'],
    ['hash-wasm', (x) => fromHex(wasm32.init().update(x).digest()), 'peer'],
    ['crc-32', (x) => (typeof x === 'string' ? crc32Js.str(x) : crc32Js.buf(x)) >>> 0, 'peer'],
  ];
  const crc32c = [
    ['hwcrc crc32c', (x) => hwcrc.crc32c(x), 'ours'],
    ['sse4_crc32', (x) => sse4.calculate(x) >>> 0, 'peer'],
    ['fast-crc32c', (x) => fastCrc32c.calculate(x) >>> 0, 'peer'],
    ['@aws-crypto/crc32c', (x) => awsCrc32c(x), 'peer', 'bytes'],
    ['crc-32/crc32c', (x) => (typeof x === 'string' ? crc32cJs.str(x) : crc32cJs.buf(x)) >>> 0, 'peer', 'bytes'],
    ['hash-wasm', (x) => fromHex(wasm32c.init().update(x).digest()), 'peer'],
  ];
  const floors = {
    bytes: [['floor (args, return 0)', (x) => floor.args(x), 'floor'],
      ['empty Node-API function', () => floor.empty(), 'info']],
    string: [['floor (args, UTF-8 copy)', (x) => floor.string(x), 'floor']],
  };
  const fastNative = require.resolve('fast-crc32c/impls/sse4_crc32c');
  let fastImpl = 'JavaScript fallback';
  try { require(fastNative); fastImpl = 'its sse4_crc32 addon'; } catch { /* reported below */ }
  return { hwcrc, native, floor, crc32, crc32c, floors, fastImpl, crc32Js, crc32cJs };
}

async function measure(Bench, fn, input) {
  // Each sample is a batch of calls lasting about 50 µs, so the timer's own
  // cost is spread thin.
  let sink = 0;
  const start = process.hrtime.bigint();
  for (let i = 0; i < 3; i++) sink ^= fn(input);
  const once = Number(process.hrtime.bigint() - start) / 3;
  const batch = Math.max(1, Math.min(100000, Math.ceil(50000 / Math.max(once, 1))));
  const bench = new Bench({ time: quick ? 20 : 100, warmupTime: quick ? 5 : 20 });
  bench.add('x', () => {
    for (let i = 0; i < batch; i++) sink ^= fn(input);
  });
  await bench.run();
  const task = bench.tasks[0];
  if (task.result.error) throw task.result.error;
  if (sink === 0.5) console.log(''); // keeps `sink` alive
  return (task.result.latency.p50 * 1e6) / batch;
}

async function jsSide() {
  const { Bench } = await import('tinybench');
  const impl = await loadImplementations();
  const bufferSizes = [16, 64, 1024, 4096, 65536, 1 << 20, 16 << 20];
  const stringSizes = [16, 1024, 1 << 20];
  const cases = [];
  for (const n of bufferSizes) {
    const b = Buffer.alloc(n);
    for (let i = 0; i < n; i++) b[i] = (i * 131 + 7) & 0xff;
    cases.push({ label: `Buffer ${sizeName(n)}`, input: b, bytes: n, isString: false });
  }
  for (const ascii of [true, false]) {
    for (const n of stringSizes) {
      cases.push({ label: `${ascii ? 'ASCII' : 'non-ASCII'} string ${sizeName(n)}`, input: makeString(n, ascii),
        bytes: n, isString: true });
    }
  }

  out(`\n### From JavaScript\n\nBest of ${quick ? 1 : 5} medians of batched calls; GB/s counts the input's bytes, UTF-8 for strings. fast-crc32c runs ${impl.fastImpl}.\n`);
  for (const [kind, list] of [['CRC-32', impl.crc32], ['CRC-32C', impl.crc32c]]) {
    const rows = [];
    for (const c of cases) {
      const expected = list[0][1](c.input);
      const entries = [...list.filter((e) => !(c.isString && e[3] === 'bytes')),
        ...(c.isString ? impl.floors.string : impl.floors.bytes)];
      for (const [name, fn, role] of entries) {
        if (role === 'peer' && fn(c.input) !== expected) {
          throw new Error(`${name} disagrees with hwcrc on ${c.label} (${kind})`);
        }
      }
      if (smoke) continue;
      // Rounds over all the entries, keeping each one's best median, so a
      // burst of load on the machine does not land on one entry alone.
      const results = entries.map(([name, , role]) => ({ name, role, ns: Infinity }));
      for (let round = 0; round < (quick ? 1 : 5); round++) {
        for (let i = 0; i < entries.length; i++) {
          results[i].ns = Math.min(results[i].ns, await measure(Bench, entries[i][1], c.input));
        }
      }
      const peers = results.filter((r) => r.role === 'peer');
      const best = peers.reduce((a, r) => (r.ns < a.ns ? r : a), peers[0]);
      const floor = results.find((r) => r.role === 'floor');
      for (const r of results) {
        rows.push([r === results[0] ? c.label : '', r.name, fmtNs(r.ns), fmtRate(c.bytes, r.ns),
          r.role === 'ours' || r.role === 'peer' ? fmtRatio(best.ns / r.ns) : '',
          r.role === 'floor' ? '' : fmtRatio(r.ns / floor.ns)]);
      }
      rows.push(['', `(best peer: ${best.name})`, '', '', '', '']);
      const summary = jsSummary.get(c.label) ?? { bytes: c.bytes, isString: c.isString, byName: new Map() };
      for (const r of results) summary.byName.set(`${kind}:${r.role}:${r.name}`, r.ns);
      jsSummary.set(c.label, summary);
    }
    if (smoke) {
      out(`${kind}: every peer agrees on ${cases.length} inputs`);
      continue;
    }
    out(`${kind}\n`);
    printTable(['input', 'implementation', 'time/call', 'GB/s', 'speed vs best peer', 'time vs floor'], rows);
    out('');
  }
  if (!smoke) printJsSummary();
  jsTargets();
  await callCost(impl);
}

// The rows a reader looks for first, from the tables above: time a call for
// short inputs, GB/s for long ones.
const jsSummary = new Map();
function printJsSummary() {
  const columns = [['`crc32`', 'CRC-32:ours:hwcrc crc32'], ['`zlib.crc32`', 'CRC-32:peer:zlib.crc32'],
    ['crc-32 (pure JS)', 'CRC-32:peer:crc-32'], ['`crc32c`', 'CRC-32C:ours:hwcrc crc32c'],
    ['fastest CRC-32C peer', null], ['floor', null]];
  const rows = [];
  for (const [label, { bytes, isString, byName }] of jsSummary) {
    const cell = (ns) => (ns === undefined ? '' : bytes <= 64 ? fmtNs(ns) : `${fmtRate(bytes, ns)} GB/s`);
    const peers = [...byName].filter(([k]) => k.startsWith('CRC-32C:peer:'));
    const best = peers.reduce((a, p) => (p[1] < a[1] ? p : a), peers[0]);
    // The floor of a short Buffer call, and of any string (its UTF-8 copy).
    const floor = [...byName].find(([k]) => k.startsWith('CRC-32:floor:'));
    rows.push([label, ...columns.map(([, key], i) => {
      if (i === 4) return `${cell(best[1])} (${best[0].slice('CRC-32C:peer:'.length)})`;
      if (i === 5) return floor && (isString || bytes <= 64) ? cell(floor[1]) : '';
      return cell(byName.get(key));
    })]);
  }
  out('### Summary from JavaScript\n\nFrom the tables above: time a call up to 64 B, GB/s beyond; the floor of a string is its UTF-8 copy alone.\n');
  printTable(['input', ...columns.map(([h]) => h)], rows);
  out('');
}

// The targets for short inputs and strings, and the short path's
// crossovers on both backends (bench/js-targets.js).
function jsTargets() {
  const cpuFamily = cpuField('cpu family') ?? '';
  require('./js-targets.js').report({ out, printTable, smoke, quick, cpuFamily, buildDir: outDir });
}

// A short call against the floor that makes exactly the Node-API calls the
// module's callback makes for a Uint8Array and a number (get_cb_info,
// is_typedarray, get_typedarray_info, typeof, get_value_uint32,
// create_uint32), and for context a thinner floor and an empty function.
// The entries are paired: each round times a short batch of every entry, in
// a fresh random order, so a change in the machine's speed lands on all of
// them alike; a ratio is the median over the rounds of that round's ratio,
// and a time the median over the rounds. Every result here is below 2^31, a
// small integer to V8 as the floor's is, so both create the same kind of
// number.
async function callCost(impl) {
  const state = 0x12345678;
  const entries = [
    ['hwcrc crc32(input, state)', (x) => impl.native.crc32(x, state), 'ours'],
    ['hwcrc crc32c(input, state)', (x) => impl.native.crc32c(x, state), 'ours'],
    ['floor: the same Node-API calls', (x) => impl.floor.call(x, state), 'floor'],
    ['thinner floor (no state value)', (x) => impl.floor.args(x, state), 'info'],
    ['empty Node-API function', () => impl.floor.empty(), 'info'],
  ];
  for (const [name, fn] of entries.slice(0, 3)) {
    if (fn(Buffer.alloc(0)) !== state) throw new Error(`${name} does not give the state back for an empty input`);
  }
  if (smoke) {
    out('Call cost: the floor and the module agree on an empty input');
    return;
  }
  const rounds = quick ? 21 : 201;
  const batch = 2000;
  const timeBatch = (fn, input) => {
    let sink = 0;
    const start = process.hrtime.bigint();
    for (let i = 0; i < batch; i++) sink ^= fn(input);
    const ns = Number(process.hrtime.bigint() - start) / batch;
    if (sink === 0.5) console.log(''); // keeps `sink` alive
    return ns;
  };
  const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
  const rows = [];
  for (const n of [0, 16, 64]) {
    const input = Buffer.alloc(n, 0x5a);
    for (const [name, fn] of entries.slice(0, 2)) {
      if (fn(input) >= 2 ** 31) throw new Error(`${name} gives a result of 2^31 or more; choose another input`);
    }
    for (const [, fn] of entries) for (let w = 0; w < 50; w++) timeBatch(fn, input);
    const times = entries.map(() => []);
    for (let round = 0; round < rounds; round++) {
      const order = entries.map((_, i) => i).sort(() => Math.random() - 0.5);
      for (const i of order) times[i].push(timeBatch(entries[i][1], input));
    }
    entries.forEach(([name, , role], i) => {
      const ratios = times[i].map((t, r) => t / times[2][r]);
      rows.push([i === 0 ? `Buffer ${sizeName(n)}` : '', name, fmtNs(median(times[i])),
        role === 'floor' ? '' : fmtRatio(median(ratios))]);
    });
  }
  out(`### Cost of a call\n\nThe native module called directly, without the package's JavaScript short path: ${rounds} rounds, each timing a batch of ${batch} calls of every function in random order, with an initial state; times are medians over the rounds, ratios the median of each round's ratio to the floor.\n`);
  printTable(['input', 'function', 'time/call', 'time vs the same Node-API calls'], rows);
  out('');
}

// --- Bun ----------------------------------------------------------------------

// The same calls under Bun (bench/bun.js), the Bun the runtime matrix runs
// (test/harness/pins.js), fetched into build/runtimes/ on first use.
const BUN_PACKAGE = `@oven/bun-linux-x64@${require('../test/harness/pins.js').bun}`;

function bunSide() {
  if (process.platform !== 'linux' || process.arch !== 'x64') {
    console.log(`\nBun: measured on linux x64 only (${BUN_PACKAGE})`);
    return;
  }
  const bun = require('../test/harness/runtimes.js').runtimeExe(BUN_PACKAGE);
  run(bun, [path.join(__dirname, 'bun.js'), outDir, ...(smoke ? ['--smoke'] : quick ? ['--quick'] : [])]);
}

// --- kernels ----------------------------------------------------------------

function nativeSide() {
  const exe = path.join(buildDir, 'bench', 'kernels_bench');
  if (!fs.existsSync(exe)) {
    out('\nKernels: no native benchmark for this architecture');
    return;
  }
  // Each run of the kernel benchmark gives every figure as the median of its
  // 15 short repetitions; over several runs (--runs N) a figure is the median of
  // the runs' medians, and each target ratio also shows its range.
  const timesByRun = [];
  for (let r = 0; r < kernelRuns; r++) {
    const json = path.join(outDir, `kernels-${r + 1}.json`);
    run(exe, [`--benchmark_min_time=${smoke ? 0.0001 : quick ? 0.002 : 0.015}`, '--benchmark_format=json',
      `--benchmark_out=${json}`, '--benchmark_out_format=json', '--benchmark_enable_random_interleaving=true',
      ...(smoke ? ['--benchmark_filter=/(64|4096)\\+'] : [])],
    { stdio: ['ignore', 'ignore', 'inherit'] });
    timesByRun.push(JSON.parse(fs.readFileSync(json, 'utf8')).benchmarks.filter((b) => b.aggregate_name === 'median'));
  }
  const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
  const groups = new Map();
  // Repetitions run in random order: put the rows back in registration
  // order (sizes, then kernels best first, then the peers).
  const ordered = [...timesByRun[0]].sort((a, b) => a.family_index - b.family_index);
  for (const b of ordered) {
    const [kind, who, size, mode] = b.run_name.split('/');
    const [length, offset] = size.split('+').map(Number);
    const key = `${length}+${offset}/${mode}`;
    if (!groups.has(key)) groups.set(key, { length, offset, mode, rows: [] });
    const runs = timesByRun.map((list) => {
      const same = list.find((x) => x.run_name === b.run_name);
      return same.real_time * { ns: 1, us: 1e3, ms: 1e6, s: 1e9 }[same.time_unit];
    });
    groups.get(key).rows.push({ kind, who, ns: median(runs), runs });
  }
  const ceilings = new Map();
  for (const g of groups.values()) {
    const reads = g.rows.filter((r) => r.kind === 'read');
    // The fastest of the plain and the prefetching reads.
    if (reads.length) ceilings.set(`${g.length}+${g.offset}`, reads.reduce((a, r) => (r.ns < a.ns ? r : a)));
  }
  const isPeer = (r) => r.who === 'isa-l' || r.who === 'zlib';
  for (const mode of ['independent', 'chained']) {
    out(mode === 'independent'
      ? `\n### Kernels, independent calls (throughput)\n\nGoogle Benchmark, medians of 15 repetitions run in random order${
        kernelRuns > 1 ? `, then the median over ${kernelRuns} runs` : ''}; * marks the kernel dispatch picks here.\n`
      : '\n### Kernels, chained calls (latency)\n\nEach call starts from the result of the one before, so calls cannot overlap.\n');
    const rows = [];
    for (const g of groups.values()) {
      if (g.mode !== mode) continue;
      const ceiling = ceilings.get(`${g.length}+${g.offset}`);
      const label = `${sizeName(g.length)}${g.offset ? ` (start +${g.offset})` : ''}`;
      let first = true;
      for (const kind of ['crc32', 'crc32c']) {
        const mine = g.rows.filter((r) => r.kind === kind && !isPeer(r));
        const peers = g.rows.filter((r) => r.kind === kind && isPeer(r));
        const best = peers.reduce((a, r) => (r.ns < a.ns ? r : a), peers[0]);
        const table = mine.find((r) => r.who === 'table');
        for (const r of [...mine, ...peers]) {
          const ours = !peers.includes(r);
          rows.push([first ? label : '', `${kind} ${r.who}${ours && r === mine[0] ? ' *' : ''}`, fmtNs(r.ns),
            fmtRate(g.length, r.ns), fmtRatio(best.ns / r.ns), ours && table ? fmtRatio(table.ns / r.ns) : '',
            ceiling && mode === 'independent' ? fmtRatio(ceiling.ns / r.ns) : '']);
          first = false;
        }
      }
      if (ceiling && mode === 'independent') {
        rows.push(['', `read ceiling (${ceiling.who})`, fmtNs(ceiling.ns), fmtRate(g.length, ceiling.ns), '', '', '']);
      }
    }
    printTable(['input', 'kernel', 'time', 'GB/s', 'speed vs best peer', 'vs table', 'vs read ceiling'], rows);
  }
  // The dispatched kernels beside ISA-L and the read ceiling, in GB/s.
  const summary = [];
  for (const g of groups.values()) {
    if (g.mode !== 'independent') continue;
    const find = (kind, who) => g.rows.find((r) => r.kind === kind && (who ? r.who === who : !isPeer(r)));
    const ceiling = ceilings.get(`${g.length}+${g.offset}`);
    const rate = (r) => (r ? fmtRate(g.length, r.ns) : '');
    summary.push([`${sizeName(g.length)}${g.offset ? ` (start +${g.offset})` : ''}`, rate(find('crc32')),
      rate(find('crc32', 'isa-l')), rate(find('crc32c')), rate(find('crc32c', 'isa-l')), rate(find('crc32', 'table')),
      rate(ceiling)]);
  }
  out('\n### Summary of the kernels, GB/s\n\nThe kernel dispatch picks here, independent calls.\n');
  printTable(['input', 'CRC-32', 'ISA-L CRC-32', 'CRC-32C', 'ISA-L CRC-32C', 'table (slicing by 16)', 'read ceiling'],
    summary);
  printKernelTargets(exe, groups, kernelRuns, { out, printTable, fmtRatio, sizeName });
}

// The processor as the machine reports it: model, family and clock from
// /proc/cpuinfo where there is one.
function machine() {
  const cpus = os.cpus();
  // Off Linux, os.cpus() is all there is.
  const mhz = cpuField('cpu MHz');
  const info = {
    model: cpus[0]?.model ?? 'unknown processor',
    family: cpuField('cpu family') ?? '',
    number: cpuField('model') ?? '',
    mhz: mhz ? Math.round(Number(mhz)) : (cpus[0]?.speed ?? 0),
  };
  return `${info.model}${info.family ? `, CPU family ${info.family} model ${info.number}` : ''}, ${info.mhz} MHz ` +
    '(the nominal clock the system reports; the kernel section measures the core\'s), ' +
    `${cpus.length} logical CPUs, ${os.platform()} ${os.arch()}, Node.js ${process.version}`;
}

// The targets that are whole processes: the first require beside crc-32's
// (bench/startup.js) and the command beside rhash, cksum and node -e 0
// (bench/cli.js), each run as its own script, its lines quoted.
function wholeProcesses() {
  const scripts = [
    ['First require', 'startup.js', quick ? ['--runs=11'] : []],
    ['The command', 'cli.js', ['--runs', quick ? '3' : '7']],
  ];
  for (const [title, script, extra] of scripts) {
    const r = spawnSync(process.execPath, [path.join(__dirname, script), ...extra], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`bench/${script} exited with ${r.status}: ${r.stderr}`);
    out(`### ${title} (bench/${script})\n`);
    out('```text');
    out(r.stdout.trimEnd());
    out('```');
    out('');
  }
}

async function main() {
  out(`## hwcrc benchmark, ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC`);
  out('');
  out(`${machine()}${smoke ? ' (smoke run: the figures mean nothing)' : quick ? ' (quick run: figures are rough)' : ''}`);
  setup();
  if (runJs) await jsSide();
  if (runJs) bunSide();
  if (runJs && !smoke) wholeProcesses();
  if (runNative) nativeSide();
  if (markdown) {
    const file = path.join(outDir, 'report.md');
    fs.writeFileSync(file, `${report.join('\n')}\n`);
    console.log(`\nwritten to ${path.relative(root, file)}`);
  }
}

main().catch((e) => {
  console.error(`bench: ${e.message}`);
  process.exit(1);
});
