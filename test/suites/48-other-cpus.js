'use strict';
// The module on processors no prebuilt binary is made for, under qemu-user
// with Node.js builds from the npm registry and Debian's cross C libraries
// (the other-cpus legs of test/harness/legs.js):
//   - s390x-native: the native module built from source for big-endian s390x
//     (table kernels only), its native tests, and the JavaScript suite
//     against it;
//   - ppc64le-wasm and s390x-wasm: the packed package installed by npm with no
//     compiler on PATH, taking the WebAssembly backend by itself, and the
//     JavaScript suite against the installed copy.
// The legs run side by side; each prints its pass counts and its duration.
const fs = require('node:fs');
const path = require('node:path');
const { suite, step, fail, run, needTools, needFiles, which, build, repo } = require('../harness');
const legs = require('../harness/legs');
const pins = require('../harness/pins');
const { runtimeExe } = require('../harness/runtimes');
const { stagePackage, packCheckout } = require('../harness/stage');
const emulate = require('../harness/emulate');
const { runLegs, report } = require('../harness/legs-runner');

suite('48-other-cpus', async () => {
  needTools('cmake', 'ctest', 'node', 'npm', 'tar', 'flock', 'qemu-s390x', 'qemu-ppc64le', 's390x-linux-gnu-gcc', 's390x-linux-gnu-g++');
  const roots = [emulate.SYSROOTS.s390x, emulate.SYSROOTS.ppc64le];
  needFiles(roots.flatMap((root) => ['lib/libc.so.6', 'lib/libstdc++.so.6'].map((lib) =>
    [`${root}/${lib}`, 'libc6-*-cross and libstdc++6-*-cross, scripts/setup-system.sh'])));
  const work = path.join(repo, 'build/other-cpus');
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const chosen = legs.group('other-cpus');

  step('runtimes');
  for (const leg of chosen) runtimeExe(leg.runtime);
  const npmCli = runtimeExe(`npm@${pins.npmOtherCpus}`);

  // A folder holding `node` (the emulated one, started through qemu) and a
  // shell, and nothing else: npm's install runs with only this on PATH, so
  // no compiler, cmake or make can be found.
  const nodeBin = async (leg, arch, endianness) => {
    const bin = path.join(work, `${leg.name}-bin`);
    emulate.nodeWrapper(path.join(bin, 'node'), runtimeExe(leg.runtime), { emulate: leg.emulate });
    fs.symlinkSync(which('sh'), path.join(bin, 'sh'));
    const { stdout } = await run(path.join(bin, 'node'), ['-p', 'process.arch + " " + process.version + " " + require("os").endianness()'],
      { capture: true });
    const want = `${arch} v${pins.nodeOtherCpus} ${endianness}`;
    if (stdout.trim() !== want) fail(`${arch} Node.js reports '${stdout.trim()}'`);
    for (const tool of ['cc', 'gcc', 'g++', 'c++', 'clang', 'clang++', 'cmake', 'make', 'ninja']) {
      if (fs.existsSync(path.join(bin, tool))) fail(`${tool} is on the install PATH`);
    }
    return bin;
  };
  const bins = {};
  for (const leg of chosen) bins[leg.name] = await nodeBin(leg, leg.arch || 's390x', leg.name.startsWith('s390x') ? 'BE' : 'LE');

  step('the packed package');
  const tarball = await packCheckout(work);

  const s390xNative = async () => {
    const buildDir = path.join(repo, 'build/cmake-linux-s390x-tests');
    const out = path.join(work, 's390x-native-root/build/Release');
    await build.target('linux-s390x', { tests: true, buildDir, outputDir: out, log: path.join(work, 's390x-native-build.log') });
    const ctestLog = path.join(work, 's390x-native-ctest.log');
    await run('ctest', ['--test-dir', buildDir, '--output-on-failure', '--parallel', '2'], { log: ctestLog, name: 'the s390x native tests' });
    console.log(`s390x-native: native tests: ${fs.readFileSync(ctestLog, 'utf8').split('\n').find((l) => /tests passed/.test(l))}`);
    // Dispatch has the table kernels only on s390x, and every kernel ran.
    const pathsLog = path.join(work, 's390x-crc-paths.log');
    await run('qemu-s390x', ['-L', emulate.SYSROOTS.s390x, path.join(buildDir, 'test/native/crc_paths_test')],
      { log: pathsLog, name: 'crc_paths_test on s390x' });
    const text = fs.readFileSync(pathsLog, 'utf8');
    const ran = [...new Set([...text.matchAll(/^\[ {7}OK \] AllKernels\/KernelTest\.[A-Za-z]+\/([A-Za-z0-9_]+)/gm)].map((m) => m[1]))].sort().join(' ');
    if (ran !== 'table_crc32 table_crc32c') fail(`s390x-native: kernels run: ${ran}`);
    if (/^\[ {2}SKIPPED \]/m.test(text)) fail('s390x-native: kernels skipped');
    // The suite from the repository, through the package entry, pointed at
    // the s390x build, with the native backend demanded: the fallback would
    // hide a binary that does not load.
    return { HWCRC_BINARY: path.join(out, 'hwcrc.node'), HWCRC_BACKEND: 'native' };
  };

  // npm installs the packed package into an empty project on the emulated
  // Node.js, without a compiler; then the suite runs from the installed
  // copy, with the repository's development dependencies (fast-check) on
  // NODE_PATH. The install and the backend are the package's own choice.
  const unset = { HWCRC_BACKEND: undefined, HWCRC_BINARY: undefined, HWCRC_BUILD_FROM_SOURCE: undefined };
  const fallback = async (leg) => {
    const bin = bins[leg.name];
    const staged = await stagePackage(path.join(work, `${leg.name}-app`), {
      name: 'app', tarball, tests: ['test/js', 'test/hosts'],
      install: { command: [path.join(bin, 'node'), npmCli], args: ['--prefer-offline', '--no-audit', '--no-fund', '--loglevel=error'],
        env: { ...unset, PATH: bin }, log: path.join(work, `${leg.name}-install.log`) },
    });
    const installed = staged.package;
    // The tests copied in after the install: the install itself built nothing.
    if (fs.existsSync(path.join(installed, 'build'))) fail(`${leg.name}: the install built from source`);
    const probe = 'const m = require("hwcrc"), b = require("hwcrc/backend");\nconsole.log(process.arch, b.name, m.crc32("123456789").toString(16), m.crc32c("123456789").toString(16))';
    const r = await run(path.join(bin, 'node'), ['-e', probe], { cwd: staged.project, env: unset, capture: true, allowFailure: true });
    const want = `${leg.arch} ${leg.backend} cbf43926 e3069283`;
    if (r.stdout.trim() !== want) fail(`${leg.name}: the installed package gives '${r.stdout.trim()}'`);
    console.log(`${leg.name}: installed without a compiler; backend: ${leg.backend}`);
    return { cwd: installed, env: { ...unset, NODE_PATH: path.join(repo, 'node_modules') } };
  };

  step(`legs, side by side: ${chosen.map((leg) => leg.name).join(', ')}`);
  const prepared = await Promise.all(chosen.map(async (leg) => {
    if (leg.backend === 'native') return { ...leg, env: await s390xNative() };
    const { cwd, env } = await fallback(leg);
    return { ...leg, cwd, env };
  }));
  const results = await runLegs(prepared, { logs: work });
  const failed = report(results, { title: 'JavaScript suite:' });
  if (failed.length) fail(`failed: ${failed.join(' ')} (logs in build/other-cpus/)`);
});
