'use strict';
// The native tests under valgrind's memcheck: invalid reads and writes, use of
// uninitialised memory, and leaks. mimalloc is built with valgrind support so
// memcheck sees the module's own heap blocks; death tests are left out (a
// forked child that aborts on purpose tells memcheck nothing).
const { suite, run, needTools, build } = require('../harness');

const dir = 'build/cmake-valgrind-tests';
const launcher = [
  'valgrind',
  '--tool=memcheck',
  '--leak-check=full',
  '--show-leak-kinds=definite,indirect,possible',
  '--errors-for-leak-kinds=definite,indirect,possible',
  '--track-origins=yes',
  '--error-exitcode=1',
  '--quiet',
].join(';');

suite('35-valgrind', async () => {
  needTools('cmake', 'ctest', 'node', 'valgrind');
  await build.target(null, {
    tests: true,
    buildDir: dir,
    outputDir: `${dir}/out`,
    cmakeArgs: ['-DHWCRC_MIMALLOC_VALGRIND=ON', `-DHWCRC_TEST_LAUNCHER=${launcher}`, '-DCMAKE_CXX_FLAGS=-g', '-DCMAKE_C_FLAGS=-g'],
  });
  await run('ctest', ['--test-dir', dir, '--output-on-failure', '--parallel', '2'], {
    env: { GTEST_FILTER: '-*DeathTest*' },
  });
});
