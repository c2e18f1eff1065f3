'use strict';
// The browser entry in headless Chromium, bundled by esbuild: the results of
// cases.js and the refusals must be what Node.js works out from the bitwise
// reference and the argument contract, and a 16 MiB input must checksum
// right. The speed reading is printed, not checked (the benchmark is
// bench/wasm.js). The hash objects and web streams run the stream cases that
// Node.js and workerd run, and a page without WebAssembly is told so.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { runInChromium } = require('./chromium');
const { bigInput } = require('./cases');
const { checkContract } = require('./contract-check');
const { reference } = require('../shared/reference.js');
const { expectedReport } = require('../js/extras/web-stream-cases');

test('the browser entry keeps the whole contract in Chromium', { timeout: 300000 }, async () => {
  const { report, userAgent } = await runInChromium(path.join(__dirname, 'page.mjs'));
  checkContract(report);
  const rates = Object.entries(report.speed).map(([name, rate]) => `${name} ${rate.toFixed(2)} GB/s`);
  console.log(`${userAgent}, 1 MiB CRC-32C, best of 5 rounds of 20 ms (SIMD ${report.backend.simd}): ${rates.join(', ')}`);
});

test('the hash objects, web streams and combine work in Chromium as in Node.js', { timeout: 300000 }, async () => {
  const { report } = await runInChromium(path.join(__dirname, 'streams.mjs'));
  const want = expectedReport(reference);
  for (const [i, entry] of report.cases.bytes.entries()) assert.deepEqual(entry, want.bytes[i], entry.label);
  assert.deepEqual(report.cases, want);
  const big = bigInput();
  assert.deepEqual(report.big, [reference.crc32(big), reference.crc32c(big)], '16 MiB Blob');
  assert.deepEqual(report.combine, [0xcbf43926, 0xe3069283]);
});

test('without WebAssembly every browser entry says so at import', { timeout: 120000 }, async () => {
  const { report } = await runInChromium(path.join(__dirname, 'no-webassembly.mjs'), { flags: ['--js-flags=--jitless'] });
  assert.equal(report.webAssembly, 'undefined', 'the page really has no WebAssembly');
  const error = { name: 'Error', code: 'HWCRC_NO_WEBASSEMBLY', message: 'hwcrc: WebAssembly is not available in this runtime' };
  assert.deepEqual(report, { webAssembly: 'undefined', entry: error, hash: error });
});
