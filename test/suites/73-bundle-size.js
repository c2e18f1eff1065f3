'use strict';
// The browser bundle of `import { crc32, crc32c } from 'hwcrc'` (esbuild,
// minified) within 12 kB, and 6 kB gzipped, printed beside its peers'.
const { suite, run, needPackages, build } = require('../harness');

suite('73-bundle-size', async () => {
  needPackages('esbuild');
  await build.wasm();
  await run(process.execPath, [build.scripts.bundleSize, '--check'], { name: 'the bundle-size check' });
});
