'use strict';
// The JavaScript suite against the module built with AddressSanitizer and
// UBSan. Node itself is not instrumented, so the sanitizer runtime is
// preloaded: it then also owns malloc, and every ArrayBuffer's memory gets
// redzones, so the module reading one byte past a Uint8Array is caught.
//
// detect_leaks=0: the preload reaches node and every process the suite
// starts (the command-line tests run node, script, tar), and none of them
// frees everything before exiting, so LeakSanitizer would fail them all. The
// module's own heap is mimalloc's, which LeakSanitizer cannot see anyway:
// leaks are checked by the heap-block counts of the native tests and the
// fuzzers, and by the resident-set stress test.
const fs = require('node:fs');
const path = require('node:path');
const { suite, run, fail, needTools, build, suiteFiles } = require('../harness');

suite('60-asan-js', async () => {
  needTools('gcc', 'g++', 'cmake', 'node');
  const runtime = (await run('gcc', ['-print-file-name=libasan.so'], { capture: true })).stdout.trim();
  if (!path.isAbsolute(runtime) || !fs.existsSync(runtime)) fail("gcc's AddressSanitizer runtime is missing");

  // The runtime preloaded must be the one the module was linked against: gcc's.
  await build.target(null, {
    sanitize: 'address,undefined',
    buildDir: 'build/cmake-asan-js',
    outputDir: 'build/asan',
    env: { CC: 'gcc', CXX: 'g++' },
    log: 'build/asan-js-build.log',
  });
  await run(process.execPath, ['--test', ...suiteFiles()], {
    env: {
      LD_PRELOAD: runtime,
      ASAN_OPTIONS: 'detect_leaks=0:abort_on_error=1',
      UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1',
      HWCRC_ADDON: 'build/asan/hwcrc.node',
    },
    name: 'the JavaScript suite on the AddressSanitizer build',
  });
});
