#!/usr/bin/env node
'use strict';
// The WebAssembly backend's speed, against its peers in the same run:
//   node bench/wasm.js [--node] [--browser] [--quick] [--smoke]
// Node.js: the backend (SIMD128 and scalar builds) at 16 B to 1 MiB beside
// hash-wasm, @aws-crypto/crc32c, the pure-JavaScript crc-32 and the native
// module; the crossover between the short-input loops of lib/short-input.js
// and the trip into WebAssembly, for bytes and strings. Chromium (headless, Debian's): the
// browser entry beside the same peers in one page. Figures are GB/s of
// input, or nanoseconds per call for the short inputs, each the median of
// several rounds, with the rounds of all contenders interleaved.
// --smoke checks that every contender agrees with the reference on every
// input and measures nothing (for the tests).
const path = require('node:path');
const zlib = require('node:zlib');

const args = new Set(process.argv.slice(2));
const smoke = args.has('--smoke');
const quick = args.has('--quick');
const runNode = !args.has('--browser') || args.has('--node');
const runBrowser = !args.has('--node') || args.has('--browser');
const ROUNDS = smoke ? 1 : quick ? 5 : 11;
const ROUND_MS = smoke ? 1 : quick ? 40 : 150;

const root = path.resolve(__dirname, '..');
const { loadWasm } = require(path.join(root, 'lib/backend/wasm.js'));
const { withShortInputs } = require(path.join(root, 'lib/short-input.js'));
const { reference, polynomials } = require(path.join(root, 'test/shared/reference.js'));
const { pseudoRandomBytes: bytesOf } = require(path.join(root, 'test/shared/pseudo-random.js'));
const { measureRates } = require('./measure-rates.js');

const measure = (contenders, input) => measureRates(contenders, input, ROUNDS, ROUND_MS);

function show(length, rate) {
  return length >= 4096 ? `${((rate * length) / 1e9).toFixed(2)} GB/s` : `${(1e9 / rate).toFixed(1)} ns`;
}

function agree(contenders, kind, inputs) {
  for (const input of inputs) {
    const bytes = typeof input === 'string' ? Buffer.from(input, 'utf8') : input;
    const want = reference[kind](bytes, 0);
    for (const [name, fn] of contenders) {
      const got = fn(input) >>> 0;
      if (got !== want) throw new Error(`${name} gives ${got} for ${bytes.length} bytes, not ${want}`);
    }
  }
}

async function nodeRun() {
  const simd = loadWasm({ simd: true }).exports;
  const scalar = loadWasm({ simd: false }).exports;
  const { createCRC32 } = require('hash-wasm');
  const { crc32c: aws } = require('@aws-crypto/crc32c');
  const crc32js = require('crc-32');
  let native = null;
  try {
    native = require(path.join(root, 'lib/backend/native.js')).loadNative();
  } catch {
    console.log('(no native module here: npm run build; its column is left out)');
  }
  const hash32 = await createCRC32();
  const hash32c = await createCRC32(polynomials.crc32c);
  const viaHashWasm = (hasher) => (input) => {
    hasher.init();
    hasher.update(input);
    const d = hasher.digest('binary');
    return ((d[0] << 24) | (d[1] << 16) | (d[2] << 8) | d[3]) >>> 0;
  };
  const kinds = {
    crc32c: [
      ['wasm SIMD128', (b) => simd.crc32c(b)],
      ['wasm scalar', (b) => scalar.crc32c(b)],
      ['hash-wasm', viaHashWasm(hash32c)],
      ['@aws-crypto/crc32c', (b) => aws(b)],
      ...(native ? [['native', (b) => native.crc32c(b)]] : []),
    ],
    crc32: [
      ['wasm SIMD128', (b) => simd.crc32(b)],
      ['wasm scalar', (b) => scalar.crc32(b)],
      ['hash-wasm', viaHashWasm(hash32)],
      ['crc-32', (b) => crc32js.buf(b) >>> 0],
      ['zlib.crc32', (b) => zlib.crc32(b)],
      ...(native ? [['native', (b) => native.crc32(b)]] : []),
    ],
  };
  const sizes = [16, 64, 256, 1024, 4096, 65536, 1 << 20];
  const ratios = [];
  for (const [kind, contenders] of Object.entries(kinds)) {
    agree(contenders, kind, sizes.map((n) => bytesOf(n + 3, n).subarray(3)));
    if (smoke) continue;
    console.log(`\n${kind} in Node.js ${process.version}: a Uint8Array, one call each`);
    console.log(['bytes', ...contenders.map(([name]) => name)].join(' | '));
    for (const length of sizes) {
      const input = bytesOf(length, length);
      const rates = measure(contenders, input);
      console.log([length, ...[...rates.values()].map((rate) => show(length, rate))].join(' | '));
      if (length === 1 << 20) {
        const own = rates.get('wasm SIMD128');
        for (const peer of ['hash-wasm', '@aws-crypto/crc32c', 'crc-32']) {
          if (rates.has(peer)) ratios.push(`${kind} 1 MiB: wasm SIMD128 ${(own / rates.get(peer)).toFixed(2)}x ${peer}`);
        }
        ratios.push(`${kind} 1 MiB: SIMD128 ${(own / rates.get('wasm scalar')).toFixed(2)}x scalar`);
      }
      if (length === 16 && rates.has('crc-32')) {
        ratios.push(`crc32 16 B: wasm backend takes ${(rates.get('crc-32') / rates.get('wasm SIMD128')).toFixed(2)}x the time of crc-32`);
      }
    }
  }
  crossover();
  if (!smoke) console.log(`\n${ratios.join('\n')}`);
}

// The JavaScript loop against the trip into WebAssembly, on the same build.
function crossover() {
  const trip = loadWasm().exports;
  const loop = withShortInputs(trip, { bytes: Infinity, string: Infinity });
  const contenders = [
    ['JavaScript loop', (x) => loop.crc32c(x)],
    ['into WebAssembly', (x) => trip.crc32c(x)],
  ];
  const lengths = [8, 16, 32, 64, 96, 128, 192, 256, 512];
  agree(contenders, 'crc32c', lengths.map((n) => bytesOf(n, n)));
  agree(contenders, 'crc32c', lengths.map((n) => 'x\u00e9'.repeat(n)));
  if (smoke) return;
  console.log('\ncrc32c crossover: time per call');
  console.log(['length', 'bytes: JS loop', 'bytes: WebAssembly', 'string: JS loop', 'string: WebAssembly'].join(' | '));
  for (const length of lengths) {
    const bytes = measure(contenders, bytesOf(length, length));
    const text = measure(contenders, 'abc\u00e9'.repeat(length / 4));
    console.log([length, ...bytes.values(), ...text.values()].map((v, i) => (i ? show(length, v) : v)).join(' | '));
  }
}

async function browserRun() {
  const { runInChromium } = require(path.join(root, 'test/browser/chromium.js'));
  const { report, userAgent } = await runInChromium(path.join(__dirname, 'wasm-page.mjs'), {
    timeout: 280000,
    query: `?rounds=${ROUNDS}&ms=${ROUND_MS}&smoke=${smoke ? 1 : 0}`,
  });
  if (smoke) return;
  console.log(`\n${userAgent} (${report.simd ? 'SIMD128' : 'scalar'} build)`);
  for (const [kind, rows] of Object.entries(report.rows)) {
    const names = Object.keys(rows[0].rates);
    console.log(`\n${kind}: ${['bytes', ...names].join(' | ')}`);
    for (const { length, rates } of rows) console.log([length, ...names.map((n) => show(length, rates[n]))].join(' | '));
  }
  for (const line of report.ratios) console.log(line);
  const small = report.rows.crc32.find((r) => r.length === 16).rates;
  console.log(require('./targets.js').line('Chromium crc32 16 B (the browser entry) vs crc-32', small['crc-32'] / small.hwcrc,
    { atMost: 1 }));
}

(async () => {
  if (runNode) await nodeRun();
  if (runBrowser) await browserRun();
  if (smoke) console.log('wasm bench smoke: every contender agrees with the reference');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
