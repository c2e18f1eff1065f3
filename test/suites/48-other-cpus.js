'use strict';
// The module on other processors, under qemu-user with Node.js builds from
// the npm registry and Debian's cross C libraries (the other-cpus legs of
// test/harness/legs.js, each naming its processor and byte order):
//   - a leg with a `target` (s390x-native: big-endian s390x, table kernels
//     only): the native module built from source for that target of
//     release/targets.js, its native tests, every kernel of `testKernels`
//     run and none skipped, and the JavaScript suite against it;
//   - a leg with the wasm backend (ppc64le-wasm, s390x-wasm): the packed
//     package installed by npm with no compiler on PATH, taking the
//     WebAssembly backend by itself, and the JavaScript suite against the
//     installed copy.
// The legs run side by side; each prints its pass counts and its duration.
// HWCRC_RUNTIME_LEGS=name,... runs some of them.
const fs = require('node:fs');
const path = require('node:path');
const { suite, step, fail, run, needTools, needFiles, which, build, repo } = require('../harness');
const legs = require('../harness/legs');
const pins = require('../harness/pins');
const { runtimeExe } = require('../harness/runtimes');
const { stagePackage, packCheckout } = require('../harness/stage');
const emulate = require('../harness/emulate');
const { TARGETS } = require(build.scripts.targets);
const { runLegs, selected, report } = require('../harness/legs-runner');

suite('48-other-cpus', async () => {
  const chosen = selected(legs.group('other-cpus'));
  const compilers = chosen.filter((leg) => leg.target).flatMap((leg) => ['gcc', 'g++'].map((c) => `${TARGETS[leg.target].triple}-${c}`));
  needTools('cmake', 'ctest', 'node', 'npm', 'tar', 'flock', ...new Set([...chosen.flatMap((leg) => emulate.toolsFor(leg.emulate)), ...compilers]));
  const roots = [...new Set(chosen.map((leg) => emulate.sysroot(leg.emulate)))];
  needFiles(roots.flatMap((root) => ['lib/libc.so.6', 'lib/libstdc++.so.6'].map((lib) =>
    [`${root}/${lib}`, 'libc6-*-cross and libstdc++6-*-cross, scripts/setup-system.sh'])));
  const work = path.join(repo, 'build/other-cpus');
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });

  step('runtimes');
  for (const leg of chosen) runtimeExe(leg.runtime);
  const npmCli = runtimeExe(`npm@${pins.npmOtherCpus}`);

  // A folder holding `node` (the emulated one, started through qemu) and a
  // shell, and nothing else: npm's install runs with only this on PATH, so
  // no compiler, cmake or make can be found.
  const nodeBin = async (leg) => {
    const bin = path.join(work, `${leg.name}-bin`);
    emulate.nodeWrapper(path.join(bin, 'node'), runtimeExe(leg.runtime), { emulate: leg.emulate });
    fs.symlinkSync(which('sh'), path.join(bin, 'sh'));
    const { stdout } = await run(path.join(bin, 'node'), ['-p', 'process.arch + " " + process.version + " " + require("os").endianness()'],
      { capture: true });
    const want = `${leg.arch} v${leg.runtime.split('@').pop()} ${leg.endianness}`;
    if (stdout.trim() !== want) fail(`${leg.name}: Node.js reports '${stdout.trim()}', not '${want}'`);
    for (const tool of ['cc', 'gcc', 'g++', 'c++', 'clang', 'clang++', 'cmake', 'make', 'ninja']) {
      if (fs.existsSync(path.join(bin, tool))) fail(`${tool} is on the install PATH`);
    }
    return bin;
  };
  const bins = {};
  for (const leg of chosen) bins[leg.name] = await nodeBin(leg);

  step('the packed package');
  const tarball = await packCheckout(work);
  // The README examples in the suite load the checkout's host build.
  await build.host();

  const native = async (leg) => {
    const buildDir = path.join(repo, `build/cmake-${leg.target}-tests`);
    const out = path.join(work, `${leg.name}-root/build/Release`);
    await build.target(leg.target, { tests: true, buildDir, outputDir: out, log: path.join(work, `${leg.name}-build.log`) });
    const ctestLog = path.join(work, `${leg.name}-ctest.log`);
    await run('ctest', ['--test-dir', buildDir, '--output-on-failure', '--parallel', '2'], { log: ctestLog, name: `the ${leg.target} native tests` });
    console.log(`${leg.name}: native tests: ${fs.readFileSync(ctestLog, 'utf8').split('\n').find((l) => /tests passed/.test(l))}`);
    // Dispatch has the leg's kernels on this processor, and every one ran.
    const pathsLog = path.join(work, `${leg.name}-crc-paths.log`);
    const [qemu, ...qemuArgs] = emulate.prefix(leg.emulate);
    await run(qemu, [...qemuArgs, path.join(buildDir, 'test/native/crc_paths_test')], { log: pathsLog, name: `crc_paths_test on ${leg.arch}` });
    const text = fs.readFileSync(pathsLog, 'utf8');
    const ran = [...new Set([...text.matchAll(/^\[ {7}OK \] AllKernels\/KernelTest\.[A-Za-z]+\/([A-Za-z0-9_]+)/gm)].map((m) => m[1]))].sort().join(' ');
    if (ran !== leg.testKernels) fail(`${leg.name}: kernels run: ${ran}, expected ${leg.testKernels}`);
    if (/^\[ {2}SKIPPED \]/m.test(text)) fail(`${leg.name}: kernels skipped`);
    // The suite from the repository, through the package entry, pointed at
    // the build, with the native backend demanded: the fallback would hide a
    // binary that does not load.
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
    if (leg.target) return { ...leg, env: await native(leg) };
    const { cwd, env } = await fallback(leg);
    return { ...leg, cwd, env };
  }));
  const results = await runLegs(prepared, { logs: work });
  const failed = report(results, { title: 'JavaScript suite:' });
  if (failed.length) fail(`failed: ${failed.join(' ')} (logs in build/other-cpus/)`);
});
