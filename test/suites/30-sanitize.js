'use strict';
// The native tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
// module and mimalloc included (mimalloc in its AddressSanitizer mode, so
// overruns of the module's own heap blocks are caught too).
const { suite, run, needTools, build } = require('../harness');

const dir = 'build/cmake-sanitize-tests';

suite('30-sanitize', async () => {
  needTools('cmake', 'ctest', 'node', 'g++');
  await build.target(null, { tests: true, sanitize: 'address,undefined', buildDir: dir, outputDir: `${dir}/out` });
  await run('ctest', ['--test-dir', dir, '--output-on-failure', '--parallel', '2'], {
    env: {
      ASAN_OPTIONS: 'detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1',
      UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1',
    },
  });
});
