'use strict';
// The calls from JavaScript under Bun: the cost of one call at 16 B and the
// throughput at 1 MiB, for this module, the same peers as under Node.js
// (those Bun loads) and the Node-API floor, as ratios measured in this run.
// Started by bench/run.js with the Bun it fetched:
//   bun bench/bun.js BUILD_DIR [--quick|--smoke]
const path = require('node:path');

const outDir = path.resolve(process.argv[2]);
const smoke = process.argv.includes('--smoke');
const quick = smoke || process.argv.includes('--quick');

function loadPeer(name, make) {
  try {
    return make(require(name));
  } catch (error) {
    console.log(`(${name} does not load in Bun: ${error.message.split('\n')[0]})`);
    return null;
  }
}

async function implementations() {
  const hwcrc = require(path.join(outDir, 'hwcrc.node'));
  const floor = require(path.join(outDir, 'bench_floor.node'));
  const zlib = require('node:zlib');
  const hashWasm = require('hash-wasm');
  const { polynomials } = require('../test/shared/reference.js');
  const wasm32 = await hashWasm.createCRC32(polynomials.crc32);
  const wasm32c = await hashWasm.createCRC32(polynomials.crc32c);
  const fromHex = (h) => parseInt(h, 16) >>> 0;
  const crc32 = [
    ['hwcrc crc32', (x) => hwcrc.crc32(x), 'ours'],
    typeof zlib.crc32 === 'function' ? ['zlib.crc32', (x) => zlib.crc32(x), 'peer'] : null,
    ['hash-wasm', (x) => fromHex(wasm32.init().update(x).digest()), 'peer'],
    loadPeer('crc-32', (m) => ['crc-32', (x) => m.buf(x) >>> 0, 'peer']),
  ];
  const crc32c = [
    ['hwcrc crc32c', (x) => hwcrc.crc32c(x), 'ours'],
    loadPeer('sse4_crc32', (m) => ['sse4_crc32', (x) => m.calculate(x) >>> 0, 'peer']),
    loadPeer('fast-crc32c', (m) => ['fast-crc32c', (x) => m.calculate(x) >>> 0, 'peer']),
    loadPeer('@aws-crypto/crc32c', (m) => ['@aws-crypto/crc32c', (x) => m.crc32c(x), 'peer']),
    ['hash-wasm', (x) => fromHex(wasm32c.init().update(x).digest()), 'peer'],
  ];
  const floorEntry = ['floor (args, return 0)', (x) => floor.args(x), 'floor'];
  return [
    ['CRC-32', [...crc32.filter(Boolean), floorEntry]],
    ['CRC-32C', [...crc32c.filter(Boolean), floorEntry]],
  ];
}

// Nanoseconds a call: batches of about 50 µs, the median of a round of them,
// the best of the rounds.
function measure(fn, input) {
  let sink = 0;
  const start = Bun.nanoseconds();
  for (let i = 0; i < 3; i++) sink ^= fn(input);
  const once = (Bun.nanoseconds() - start) / 3;
  const batch = Math.max(1, Math.min(100000, Math.ceil(50000 / Math.max(once, 1))));
  const samples = [];
  const until = Bun.nanoseconds() + (quick ? 20e6 : 100e6);
  do {
    const t0 = Bun.nanoseconds();
    for (let i = 0; i < batch; i++) sink ^= fn(input);
    samples.push((Bun.nanoseconds() - t0) / batch);
  } while (Bun.nanoseconds() < until || samples.length < 5);
  samples.sort((a, b) => a - b);
  if (sink === 0.5) console.log('');
  return samples[samples.length >> 1];
}

const fmtNs = (ns) => (ns >= 1e6 ? `${(ns / 1e6).toFixed(2)} ms` : ns >= 1e3 ? `${(ns / 1e3).toFixed(2)} µs` : `${ns.toFixed(1)} ns`);
const fmtRatio = (r) => (Number.isFinite(r) ? `${r >= 10 ? r.toFixed(1) : r.toFixed(2)}×` : '');

function printTable(header, rows) {
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => String(r[i]).length)));
  const line = (cells) => `| ${cells.map((c, i) => (i === 0 ? String(c).padEnd(widths[i]) : String(c).padStart(widths[i]))).join(' | ')} |`;
  console.log(line(header));
  console.log(`| ${widths.map((w, i) => (i === 0 ? '-'.repeat(w) : `${'-'.repeat(w - 1)}:`)).join(' | ')} |`);
  for (const r of rows) console.log(line(r));
}

async function main() {
  const cases = [16, 1 << 20].map((n) => {
    const input = Buffer.alloc(n);
    for (let i = 0; i < n; i++) input[i] = (i * 131 + 7) & 0xff;
    return { label: n === 16 ? 'Buffer 16 B' : 'Buffer 1 MiB', input, bytes: n };
  });
  console.log(`\nFrom JavaScript under Bun ${Bun.version} (best of ${quick ? 1 : 5} medians of batched calls)\n`);
  for (const [kind, entries] of await implementations()) {
    const rows = [];
    for (const c of cases) {
      const expected = entries[0][1](c.input);
      for (const [name, fn, role] of entries) {
        if (role === 'peer' && fn(c.input) !== expected) throw new Error(`${name} disagrees with hwcrc on ${c.label} (${kind})`);
      }
      if (smoke) continue;
      const results = entries.map(([name, , role]) => ({ name, role, ns: Infinity }));
      for (let round = 0; round < (quick ? 1 : 5); round++) {
        entries.forEach(([, fn], i) => (results[i].ns = Math.min(results[i].ns, measure(fn, c.input))));
      }
      const peers = results.filter((r) => r.role === 'peer');
      const best = peers.reduce((a, r) => (r.ns < a.ns ? r : a));
      const floor = results.find((r) => r.role === 'floor');
      for (const r of results) {
        rows.push([r === results[0] ? c.label : '', r.name, fmtNs(r.ns), (c.bytes / r.ns).toFixed(2),
          r.role === 'floor' ? '' : fmtRatio(best.ns / r.ns), r.role === 'floor' ? '' : fmtRatio(r.ns / floor.ns)]);
      }
      rows.push(['', `(best peer: ${best.name})`, '', '', '', '']);
    }
    if (smoke) {
      console.log(`${kind} under Bun: every peer that loads agrees on ${cases.length} inputs`);
      continue;
    }
    console.log(kind);
    printTable(['input', 'implementation', 'time/call', 'GB/s', 'speed vs best peer', 'time vs floor'], rows);
    console.log('');
  }
}

main().catch((error) => {
  console.error(`bench (Bun): ${error.message}`);
  process.exit(1);
});
