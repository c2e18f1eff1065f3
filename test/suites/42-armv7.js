'use strict';
// Linux armv7 (hard float, glibc), under qemu-arm with Node.js for armv7l
// from the npm registry and Debian's armhf C library, on the three kernel
// paths: PMULL folding with CRC32 (nothing hidden), three CRC32 streams
// (PMULL hidden from getauxval(AT_HWCAP2)) and the table (CRC32 hidden too):
//   - the prebuilt binary built and checked, and the check refusing a
//     soft-float object;
//   - the Armv8 instructions only in the kernel objects, which define nothing
//     but their kernels;
//   - the native tests, and on each path every kernel the path offers against
//     the bitwise reference (and the table path again on a CPU model without
//     the instructions at all);
//   - the whole JavaScript suite on each path (the armv7 legs of
//     test/harness/legs.js) against a test build of the module that writes
//     the kernels it chose, which must be the path's, the legs side by side
//     as far as the cores allow;
//   - the shipped binary through the package entry on each path, and on a
//     Cortex-A7, an Armv7 core without either extension.
const fs = require('node:fs');
const path = require('node:path');
const { suite, step, fail, run, tail, needTools, needFiles, build, repo, linkPlatformPackage } = require('../harness');
const legs = require('../harness/legs');
const { runtimeExe } = require('../harness/runtimes');
const emulate = require('../harness/emulate');
const { runLegs, report, expectKernels } = require('../harness/legs-runner');

const ROOT = emulate.SYSROOTS.arm;
// The kernels the native tests must run on each path.
const RUNS = { pmull: 'arm32_crc_3way arm32_crc_pmull table', '3way': 'arm32_crc_3way table', table: 'table' };

suite('42-armv7', async () => {
  needTools('cmake', 'ctest', 'node', 'flock', 'readelf', 'qemu-arm', 'arm-linux-gnueabihf-gcc', 'arm-linux-gnueabihf-g++',
    'arm-linux-gnueabihf-nm', 'arm-linux-gnueabihf-readelf');
  needFiles(['lib/libc.so.6', 'lib/libstdc++.so.6'].map((lib) => [`${ROOT}/${lib}`, 'libc6-armhf-cross and libstdc++6-armhf-cross']));
  const work = path.join(repo, 'build/armv7');
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const capture = async (command, args, options = {}) => (await run(command, args, { capture: true, ...options })).stdout;

  step('the prebuilt binary, built and checked');
  await build.prebuilds({ args: ['--only', 'linux-arm'] });
  const { ARTIFACTS } = require(build.scripts.artifacts);
  const shipped = path.join(repo, ARTIFACTS.find((a) => a.name === 'linux-arm').out);

  step('the artifact check refuses a soft-float object');
  // No C library header: Debian ships none for the soft-float ABI.
  await run('arm-linux-gnueabihf-gcc', ['-O2', '-fPIC', '-shared', '-nostdlib', '-mfloat-abi=softfp', '-x', 'c', '-',
    '-o', path.join(work, 'bad-softfp.so')], { input: 'int hwcrc_extra_export(int *counter) { return ++*counter; }\n' });
  const badLog = path.join(work, 'bad-check.log');
  const bad = await run(process.execPath, [build.scripts.checkArtifacts, `${path.join(work, 'bad-softfp.so')}:linux-arm`],
    { log: badLog, allowFailure: true });
  if (bad.status === 0) fail(`the artifact check passed a soft-float object\n${tail(badLog)}`);
  for (const expected of ["ELF flags are '0x5000200, Version5 EABI, soft-float ABI'", 'not just napi_register_module_v1']) {
    if (!fs.readFileSync(badLog, 'utf8').includes(expected)) fail(`check did not report: ${expected}\n${tail(badLog)}`);
  }

  step('Armv8 code only in the kernel objects');
  const prebuild = path.join(repo, 'build/cmake-prebuild-linux-arm');
  const objects = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name.endsWith('.o')) objects.push(full);
    }
  };
  walk(path.join(prebuild, 'CMakeFiles'));
  walk(path.join(prebuild, '_deps/mimalloc-build'));
  let kernelObjects = 0;
  for (const object of objects) {
    const arch = /^ *Tag_CPU_arch: (.*)$/m.exec(await capture('arm-linux-gnueabihf-readelf', ['-A', object]))?.[1];
    if (/\/crc_arm32_(3way|pmull)\.cc\.o$/.test(object)) {
      kernelObjects++;
      if (arch !== 'v8') fail(`${object} is built for ${arch}, not Armv8`);
      // Only the kernels themselves and their entries (each a kernel with the
      // complements around it): an inline function defined here could be the
      // copy the rest of the module links to.
      const defined = (await capture('arm-linux-gnueabihf-nm', ['--defined-only', '-C', object])).split('\n')
        .map((line) => line.split(' ')).filter((f) => f.length > 2 && !/^[trdbn]$/.test(f[1])).map((f) => ` ${f.slice(1).join(' ')}`);
      const unexpected = defined.filter((line) => !/^ T hwcrc::crc32c?_arm32_(3way|pmull)_(update|entry)\(/.test(line));
      if (unexpected.length) fail(`${object} defines more than its kernels: ${unexpected.join('\n')}`);
    } else if (arch !== 'v7') {
      fail(`${object} is built for ${arch}, not the armv7 baseline`);
    }
  }
  if (kernelObjects !== 2) fail(`found ${kernelObjects} kernel objects, not 2`);

  step('native tests for armhf under qemu-arm');
  // The module of this build also writes the kernels it chose
  // (HWCRC_KERNEL_REPORT), for the JavaScript legs below.
  const testsBuild = path.join(repo, 'build/cmake-armv7-tests');
  await build.target('linux-arm', { tests: true, buildDir: testsBuild, outputDir: path.join(work, 'report'),
    cmakeArgs: ['-DHWCRC_KERNEL_REPORT=ON'], log: path.join(work, 'native-build.log') });
  await run('ctest', ['--test-dir', testsBuild, '--output-on-failure', '--parallel', '2']);
  await run('qemu-arm', ['-L', ROOT, path.join(testsBuild, 'test/native/module_symbols_test')],
    { env: { HWCRC_MODULE: shipped }, log: path.join(work, 'shipped-symbols.log'), name: 'the symbol checks of the shipped binary' });
  const armv7 = legs.group('armv7');
  const masks = {};
  for (const leg of armv7) {
    if (leg.emulate.hwcap2) masks[leg.path] = emulate.hwcapMask(work, { libc: 'glibc', arch: 'arm', hwcap2: leg.emulate.hwcap2, name: `hide-${leg.path}` });
  }
  // Each path: the kernels that ran (every one it offers, the rest skipped)
  // and dispatch's choice among them.
  const nativePath = async (name, cpu, mask) => {
    const log = path.join(work, `crc-paths-${name}.log`);
    await run('qemu-arm', ['-cpu', cpu, '-L', ROOT, ...(mask ? ['-E', `LD_PRELOAD=${mask}`] : []),
      path.join(testsBuild, 'test/native/crc_paths_test')], { log, name: `crc_paths_test on the ${name} path` });
    const ran = [...new Set([...fs.readFileSync(log, 'utf8').matchAll(/^\[ {7}OK \] AllKernels\/KernelTest\.[A-Za-z]+\/([A-Za-z0-9_]+)_crc32c?\b/gm)]
      .map((m) => m[1]))].sort().join(' ');
    const want = RUNS[name.split('-')[0]];
    if (ran !== want) fail(`${name} path: kernels run: ${ran}, expected ${want}`);
    console.log(`${name} path: kernels proven against the reference: ${ran}`);
  };
  for (const leg of armv7) await nativePath(leg.path, 'max', masks[leg.path]);
  // A Cortex-A7 has neither extension: any Armv8 instruction outside the
  // kernels' checks would stop the run.
  await nativePath('table-cortex-a7', 'cortex-a7', null);

  const runtime = armv7[0].runtime;
  const version = runtime.split('@').pop();
  step(`Node.js ${version} for armv7l`);
  const armNode = runtimeExe(runtime);
  const reported = (await capture('qemu-arm', ['-L', ROOT, armNode, '-p', 'process.arch + " " + process.version'])).trim();
  if (reported !== `arm v${version}`) fail(`armv7l Node.js reports '${reported}'`);
  // The package entry falls back to WebAssembly, which some tests load.
  await build.wasm();

  const unlink = linkPlatformPackage('linux-arm');
  try {
    step(`JavaScript suite on armv7l Node.js ${version}, paths ${armv7.map((l) => l.path).join(' ')}`);
    // Node.js 20.11 has no zlib.crc32, which the suite takes as its
    // independent CRC-32: the legs preload a stand-in.
    const ready = armv7.map((leg) => ({ ...leg, addon: path.join(work, 'report/hwcrc.node'),
      emulate: { ...leg.emulate, env: masks[leg.path] ? { LD_PRELOAD: masks[leg.path] } : {} } }));
    const results = await runLegs(ready, { logs: work, cwd: repo });
    const failed = report(results, { title: 'JavaScript suite on armv7:' });
    if (failed.length) fail(`JavaScript suite failed on armv7: ${failed.join(' ')} (logs in build/armv7/)`);
    // Every process of the leg that loaded the module chose the path's kernels.
    for (const leg of ready) {
      const got = expectKernels(leg, path.join(work, `${leg.name}.kernels`));
      if (got.error) fail(got.error);
      console.log(`${leg.path} path: ${got.processes} processes chose ${leg.kernels.crc32} for both checksums`);
    }
  } finally {
    unlink();
  }

  step('the shipped binary through the package entry, on each path');
  const env = { HWCRC_BINARY: shipped, HWCRC_BACKEND: 'native' };
  const check = async (name, args) => {
    const r = await run('qemu-arm', [...args, armNode, 'test/hosts/check-binary.js'], { env, capture: true, allowFailure: true });
    if (r.status !== 0) fail(`${name}: the shipped binary failed: ${r.stdout}`);
    if (r.stdout.trim() !== 'arm native 120') fail(`${name}: the shipped binary gave '${r.stdout.trim()}'`);
  };
  for (const leg of armv7) {
    const mask = masks[leg.path];
    const bindings = path.join(work, `bindings-${leg.path}`);
    await check(leg.path, ['-L', ROOT, ...(mask ? ['-E', `LD_PRELOAD=${mask}`] : []), '-E', 'LD_DEBUG=bindings',
      '-E', `LD_DEBUG_OUTPUT=${bindings}`]);
    // Which getauxval the shipped module's probe called: glibc's, or the mask's.
    const want = mask || '/lib/libc.so.6';
    if (!emulate.boundGetauxval(bindings, '/hwcrc.node').includes(want)) fail(`${leg.path}: the shipped module's getauxval did not bind to ${want}`);
    console.log(`${leg.path} path: the shipped binary matches the reference (120 cases)`);
  }
  // And on an Armv7 core, which has neither extension to hide.
  await check('Cortex-A7', ['-cpu', 'cortex-a7', '-L', ROOT]);
  console.log('Cortex-A7: the shipped binary matches the reference (120 cases)');
});
