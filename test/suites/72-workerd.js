'use strict';
// The edge entry in workerd, the runtime of Cloudflare Workers (npm's
// `workerd` package, a dev dependency): a worker bundled by esbuild with the
// WebAssembly build as module files, served on 127.0.0.1 and asked over HTTP
// (test/workerd). Then the web stream cases that workerd and Chromium run,
// under Deno and Bun too (the runtime matrix runs them with the whole suite;
// here they run on their own, fast, from the same cached runtimes).
const fs = require('node:fs');
const { suite, step, fail, run, needTools, needPackages, build, repo } = require('../harness');
const { runtimeExe } = require('../harness/runtimes');
const { bun, deno } = require('../harness/pins');

suite('72-workerd', async () => {
  needTools('clang++', 'wasm-ld');
  needPackages('esbuild', 'workerd');
  try {
    fs.accessSync(require(`${repo}/node_modules/workerd`).default, fs.constants.X_OK);
  } catch {
    fail("workerd's binary is missing: its platform package (@cloudflare/workerd-linux-64 on x64) did not install (npm ci)");
  }
  await build.host();
  await build.wasm();
  step('workerd');
  await run(process.execPath, ['--test', 'test/workerd/']);
  const denoExe = runtimeExe(`@deno/linux-x64-glibc@${deno}`);
  const bunExe = runtimeExe(`@oven/bun-linux-x64@${bun}`);
  step(`web streams under Deno ${deno}`);
  await run(denoExe, ['test', '-A', 'test/runtimes/deno-web-stream.mjs'], { env: { NO_COLOR: '1' } });
  step(`web streams under Bun ${bun}`);
  await run(bunExe, ['test', './test/js/extras/web-stream.test.js']);
});
