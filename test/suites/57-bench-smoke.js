'use strict';
// The benchmark's build and wiring, not its figures: builds the module, the
// Node-API floor, the kernel benchmark (Google Benchmark, ISA-L, zlib) and the
// native peers, checks that every peer agrees with this module on every input
// the benchmark uses, and runs each kernel benchmark for an instant.
const { suite, run, needTools, needFiles, needPackages } = require('../harness');

suite('57-bench-smoke', async () => {
  needTools('cmake', 'node', 'npm');
  needFiles([
    ['/usr/include/benchmark/benchmark.h', 'libbenchmark-dev', 'Google Benchmark'],
    ['/usr/include/isa-l/crc.h', 'libisal-dev', 'ISA-L'],
    ['/usr/include/zlib.h', 'zlib1g-dev', "zlib's headers"],
  ]);
  needPackages('tinybench');
  await run(process.execPath, ['bench/run.js', '--smoke']);
  // The WebAssembly benchmark's contenders, in Node.js and Chromium, agree
  // with the reference on every input it uses.
  await run(process.execPath, ['bench/wasm.js', '--smoke']);
});
