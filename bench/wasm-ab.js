#!/usr/bin/env node
'use strict';
// The browser module of this tree against the one built from REVISION, at
// 1 MiB, in one headless Chromium page beside hash-wasm, with the rounds of
// all contenders interleaved; figures are medians of GB/s.
//   node bench/wasm-ab.js REVISION [--rounds N]
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { runInChromium } = require('../test/browser/chromium.js');
const { polynomials } = require('../test/shared/reference.js');

const root = path.resolve(__dirname, '..');
const argv = process.argv.slice(2);
const revision = argv[0];
if (!revision || revision.startsWith('-')) {
  console.error('usage: node bench/wasm-ab.js REVISION [--rounds N]');
  process.exit(2);
}
const rounds = argv.includes('--rounds') ? Number(argv[argv.indexOf('--rounds') + 1]) : 15;

function build(tree, out) {
  execFileSync(process.execPath, [path.join(tree, 'install/build-wasm.js'), '--out-dir', out], { cwd: tree, stdio: 'ignore' });
  return path.join(out, 'instance.browser.mjs');
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-wasm-ab-'));
  try {
    const base = path.join(work, 'base');
    fs.mkdirSync(base);
    execFileSync('sh', ['-c', `git archive "$1" | tar -x -C "$2"`, 'sh', revision, base], { cwd: root });
    fs.symlinkSync(path.join(root, 'node_modules'), path.join(base, 'node_modules'));
    const before = build(base, path.join(work, 'base-wasm'));
    const after = build(root, path.join(work, 'this-wasm'));
    const size = (file) => `${fs.statSync(file).size} B`;
    console.log(`browser modules: ${revision} ${size(before)}, this tree ${size(after)}`);
    const page = path.join(work, 'page.mjs');
    fs.writeFileSync(
      page,
      `import { backend as before } from ${JSON.stringify(before)};
import { backend as after } from ${JSON.stringify(after)};
import { createCRC32 } from 'hash-wasm';

const data = new Uint8Array(1 << 20);
for (let i = 0, x = 1; i < data.length; i++) data[i] = x = (Math.imul(x, 1103515245) + 12345) >>> 0 >>> 24;
const hashWasm = await createCRC32(${polynomials.crc32c});
const contenders = {
  [${JSON.stringify(`${revision}`)}]: () => before.crc32c(data),
  'this tree': () => after.crc32c(data),
  'hash-wasm': () => { hashWasm.init(); hashWasm.update(data); return hashWasm.digest('binary'); },
};
const rates = Object.fromEntries(Object.keys(contenders).map((name) => [name, []]));
for (let round = 0; round < ${rounds}; round++) {
  for (const [name, fn] of Object.entries(contenders)) {
    fn();
    const start = performance.now();
    for (let i = 0; i < 8; i++) fn();
    rates[name].push((8 * data.length) / ((performance.now() - start) / 1000) / 1e9);
  }
}
const median = (v) => v.sort((a, b) => a - b)[v.length >> 1];
globalThis.report = Object.fromEntries(Object.entries(rates).map(([name, v]) => [name, median(v)]));
`,
    );
    const { report, userAgent } = await runInChromium(page, { timeout: 300000 });
    const peer = report['hash-wasm'];
    console.log(`${userAgent}, CRC-32C at 1 MiB, median of ${rounds} interleaved rounds:`);
    for (const [name, rate] of Object.entries(report)) {
      console.log(`  ${name.padEnd(12)} ${rate.toFixed(2)} GB/s, ${(rate / peer).toFixed(2)}x hash-wasm`);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
