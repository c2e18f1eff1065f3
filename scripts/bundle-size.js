#!/usr/bin/env node
'use strict';
// The browser bundle's size beside its peers', bundled the same way: esbuild,
// minified, ESM, for the browser, of a module that imports the checksum
// functions and exports them (so nothing is shaken out), gzipped at level 9.
//   node scripts/bundle-size.js [--check]
// --check fails unless hwcrc's bundle is within 12 kB minified and 6 kB
// gzipped.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const root = path.resolve(__dirname, '..');
const LIMITS = { minified: 12000, gzipped: 6000 };

const entries = [
  ['hwcrc', "export { crc32, crc32c } from 'hwcrc';"],
  ['hash-wasm (crc32)', "export { crc32 } from 'hash-wasm';"],
  ['crc-32', "import CRC32 from 'crc-32'; export const crc32 = CRC32.buf;"],
  ['@aws-crypto/crc32c', "export { crc32c } from '@aws-crypto/crc32c';"],
];

async function measure() {
  const esbuild = require('esbuild');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-size-'));
  try {
    // `hwcrc` as a package in node_modules, as a user gets it.
    fs.mkdirSync(path.join(work, 'node_modules'));
    fs.symlinkSync(root, path.join(work, 'node_modules/hwcrc'));
    const sizes = [];
    for (const [name, source] of entries) {
      const result = await esbuild.build({
        stdin: { contents: source, resolveDir: work, loader: 'js' },
        bundle: true,
        minify: true,
        platform: 'browser',
        format: 'esm',
        target: 'es2022',
        absWorkingDir: work,
        nodePaths: [path.join(root, 'node_modules')],
        write: false,
        logLevel: 'silent',
      });
      const bytes = result.outputFiles[0].contents;
      sizes.push({ name, minified: bytes.length, gzipped: zlib.gzipSync(bytes, { level: 9 }).length });
    }
    return sizes;
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

async function main() {
  const check = process.argv.includes('--check');
  const sizes = await measure();
  const { version } = require('esbuild/package.json');
  console.log(`esbuild ${version}, --bundle --minify --platform=browser --format=esm; gzip -9`);
  for (const { name, minified, gzipped } of sizes) {
    console.log(`  ${name.padEnd(20)} ${String(minified).padStart(7)} B minified ${String(gzipped).padStart(7)} B gzipped`);
  }
  const own = sizes[0];
  if (check && (own.minified > LIMITS.minified || own.gzipped > LIMITS.gzipped)) {
    console.error(`bundle-size: hwcrc's bundle is ${own.minified} B minified and ${own.gzipped} B gzipped; the limits are ${LIMITS.minified} and ${LIMITS.gzipped}`);
    process.exit(1);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
