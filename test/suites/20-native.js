'use strict';
// The native tests: every kernel against a bitwise reference, the binding
// layer and module entry against a Node-API test double, and the module's
// exported symbols. Built in a directory of their own, module included.
const fs = require('node:fs');
const path = require('node:path');
const { suite, run, needTools, build, repo } = require('../harness');

const dir = 'build/cmake-native-tests';

suite('20-native', async () => {
  needTools('cmake', 'ctest', 'node');
  await build.target(null, { tests: true, buildDir: dir, outputDir: `${dir}/out` });
  await run('ctest', ['--test-dir', dir, '--output-on-failure', '--parallel', '2']);
  // The host module the package loads, when it has been built, passes the
  // same symbol checks.
  if (fs.existsSync(path.join(repo, 'build/Release/hwcrc.node'))) {
    await run(`${dir}/test/native/module_symbols_test`, [], {
      env: { HWCRC_MODULE: 'build/Release/hwcrc.node' },
      name: 'module_symbols_test on build/Release/hwcrc.node',
    });
  }
});
