'use strict';
// The JavaScript suite, once on each backend: the native module of the host
// build in build/Release (rebuilt first, incrementally, so it never tests a
// stale binary), then the WebAssembly fallback (rebuilt too). Both runs share
// every case; HWCRC_BACKEND makes each run refuse the other backend.
const { suite, step, run, needTools, build, suiteFiles } = require('../harness');

suite('10-js', async () => {
  needTools('clang++', 'wasm-ld');
  await build.host();
  await build.wasm();
  for (const [backend, title] of [['native', 'native backend'], ['wasm', 'WebAssembly backend']]) {
    step(title);
    await run(process.execPath, ['--test', ...suiteFiles()], {
      env: { HWCRC_BACKEND: backend },
      name: `the JavaScript suite on the ${title}`,
    });
  }
});
