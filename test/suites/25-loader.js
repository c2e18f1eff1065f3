'use strict';
// The package entry's choice of binary on the host Node.js: throw-away
// packages holding copies of the prebuilt binaries or broken files, esbuild
// bundles of a user's program, the faults of files that are not what they
// should be, and the header check on ELF and MinGW-w64 PE files. Needs every
// prebuilt binary, built here first.
const { suite, step, run, needTools, needPackages, build } = require('../harness');

suite('25-loader', async () => {
  needTools('cmake', 'node', 'strip', 'clang', 'ld.lld', 'aarch64-linux-gnu-gcc', 'aarch64-linux-gnu-strip',
    'arm-linux-gnueabihf-gcc', 'arm-linux-gnueabihf-strip', 'x86_64-w64-mingw32-gcc', 'x86_64-w64-mingw32-strip');
  needPackages('esbuild');
  step('prebuilt binaries, built and checked');
  await build.prebuilds({ log: 'build/loader-prebuilds.log' });
  step("the package entry's choice of binary");
  await run(process.execPath, ['--test', 'test/loader/'], { name: 'the loader tests' });
});
