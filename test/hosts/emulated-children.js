'use strict';
// Preloaded into `bun test` (--preload) where the runtime runs under an
// emulator or a C library the build machine does not use: the tests that
// start the runtime themselves (process.execPath) start HWCRC_NODE_WRAPPER
// instead, a script that starts this runtime the same way. The loader
// settings of this process are left to that script, so the build machine's
// own programs that the tests start (sh, npm, gzip) run with their own.
const wrapper = process.env.HWCRC_NODE_WRAPPER;
if (!wrapper) throw new Error('HWCRC_NODE_WRAPPER must name the script that starts this runtime');
process.execPath = wrapper;
for (const name of ['LD_LIBRARY_PATH', 'LD_PRELOAD']) delete process.env[name];
