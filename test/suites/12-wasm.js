'use strict';
// The WebAssembly builds on their own: both builds against the bitwise
// reference, the entry's choice of backend, the refusal of a missing or
// damaged build, the error without WebAssembly (node --jitless), and the
// browser entries bundled by esbuild and run in headless Chromium: the
// functions' contract, the hash objects over web streams, combine, and the
// error of a page without WebAssembly. (The whole JavaScript suite runs on
// the WebAssembly backend in 10-js.)
const { suite, run, needTools, needFiles, needPackages, build } = require('../harness');

suite('12-wasm', async () => {
  needTools('clang++', 'wasm-ld', 'chromium');
  needFiles([['/usr/include/wasm32-wasi/string.h', 'scripts/setup-system.sh installs it', 'wasi-libc']]);
  needPackages('esbuild', 'puppeteer-core');
  await build.host();
  await build.wasm();
  await run(process.execPath, ['--test', 'test/wasm/', 'test/browser/'], { name: 'the WebAssembly and browser tests' });
});
