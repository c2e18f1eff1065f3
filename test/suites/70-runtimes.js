'use strict';
// The runtime matrix: the packed package, installed as a user's project gets
// it, and the JavaScript suite run inside it by every runtime that loads it
// (the `runtimes` legs of test/harness/legs.js, at the versions of
// test/harness/pins.js): Node.js for x64 natively, Bun and Deno; Bun for musl
// on arm64 (qemu, three HWCAP paths) and x64; Windows Node.js under Wine; x86
// CPU models under qemu, each asserting the kernels it got. The emulated
// legs run side by side (HWCRC_RUNTIME_JOBS at once); HWCRC_RUNTIME_LEGS=name,...
// runs some of them. Then which binary each loader took, and Deno with only
// the package's least permissions in each layout an install makes.
const fs = require('node:fs');
const path = require('node:path');
const { suite, step, fail, run, needTools, locked, build, repo } = require('../harness');
const legs = require('../harness/legs');
const { stagePackage } = require('../harness/stage');
const { runtimeExe } = require('../harness/runtimes');
const emulate = require('../harness/emulate');
const { runLegs, selected, report, sameTotals, expectKernels } = require('../harness/legs-runner');
const { denoLayouts } = require('../harness/deno-layouts');

// The suite loads the package entry, never a build named from outside.
for (const name of ['HWCRC_ADDON', 'HWCRC_BINARY', 'HWCRC_BACKEND']) delete process.env[name];

suite('70-runtimes', async () => {
  needTools('node', 'npm', 'tar', 'flock', 'readelf', 'clang', 'ld.lld', 'qemu-x86_64', 'qemu-aarch64');
  const work = path.join(repo, 'build/runtimes');
  const logs = path.join(work, 'logs');
  fs.rmSync(logs, { recursive: true, force: true });
  fs.mkdirSync(logs, { recursive: true });
  const chosen = selected(legs.group('runtimes'));
  const has = (test) => chosen.some(test);
  if (has((leg) => leg.emulate?.wine)) emulate.wine();

  step('the prebuilt binaries, and the package staged with every platform package beside it');
  await build.prebuilds({ log: path.join(logs, 'prebuild.log') });
  const staged = await stagePackage(path.join(work, 'stage'), {
    name: 'runtime-matrix', dependencies: true, devPackages: ['fast-check'], platforms: 'all',
    tests: ['test/js', 'test/hosts', 'test/runtimes'],
  });
  const pkg = staged.package;
  const platforms = path.join(staged.modules, '@hwcrc');

  step(`runtimes: ${[...new Set(chosen.map((leg) => leg.runtime))].join(' ')}`);
  for (const leg of chosen) runtimeExe(leg.runtime);

  // The host Node.js as x86 processors: a test build of the module writes
  // the kernels it chose, which must be the ones that CPU calls for.
  if (has((leg) => leg.kernels)) {
    step('the kernel-report build');
    await build.target('host', {
      buildDir: 'build/cmake-kernel-report', outputDir: path.join(work, 'kernel-report'),
      cmakeArgs: ['-DHWCRC_KERNEL_REPORT=ON'], log: path.join(logs, 'kernel-report-build.log'),
    });
  }
  // Bun for musl, with a libstdc++.so.6 for musl made here (Debian ships
  // none): arm64 under qemu-aarch64 through Debian's musl loader with a musl
  // getauxval mask, x64 natively through musl's loader.
  const lib = path.join(work, 'musl-lib');
  if (has((leg) => leg.emulate?.libc === 'musl')) {
    step('the test-only libstdc++.so.6 for musl, and the musl getauxval mask');
    const muslLog = path.join(logs, 'musl-lib.log');
    for (const [arch, spec] of [['aarch64', 'aarch64-musl'], ['x86_64', 'x64-musl']]) {
      const bun = runtimeExe(`@oven/bun-linux-${spec}@${require('../harness/pins').bun}`);
      await run('bash', ['test/hosts/musl-runtime/build-libstdcxx.sh', arch, bun, path.join(lib, arch)],
        { log: `${muslLog}.${arch}`, name: 'the test-only libstdc++.so.6 for musl' });
    }
    emulate.hwcapMask(path.join(lib, 'aarch64'), { libc: 'musl', arch: 'aarch64', name: 'hwcap-mask' });
  }
  const ready = chosen.map((leg) => {
    if (leg.kernels) return { ...leg, addon: path.join(work, 'kernel-report/hwcrc.node') };
    if (leg.emulate?.libc !== 'musl') return leg;
    const arch = leg.emulate.qemu ? 'aarch64' : 'x86_64';
    const env = { LD_LIBRARY_PATH: path.join(lib, arch) };
    if (leg.emulate.qemu) {
      Object.assign(env, { LD_PRELOAD: path.join(lib, 'aarch64/hwcap-mask.so'), HWCRC_HIDE_HWCAP: leg.emulate.hide,
        HWCRC_HWCAP_LOG: path.join(logs, `${leg.name}.hwcap`) });
    }
    return { ...leg, emulate: { ...leg.emulate, env } };
  });

  const matrix = async () => {
    if (has((leg) => leg.emulate?.wine)) emulate.winePrefix('runtimes');
    step(`the legs: ${ready.map((leg) => leg.name).join(' ')}`);
    const results = await runLegs(ready, { logs, cwd: pkg });
    const problems = report(results, { title: 'runtime matrix:' }).map((name) => `${name} failed`);
    problems.push(...sameTotals(results));
    const check = (ok, good, bad) => (ok ? console.log(`  ${good}`) : problems.push(bad));
    for (const leg of ready.filter((l) => l.kernels)) {
      const got = expectKernels(leg, path.join(logs, `${leg.name}.kernels`));
      check(!got.error, got.message, got.error);
    }
    // Windows Node.js loaded the shipped win32 binary through the package entry.
    for (const leg of ready.filter((l) => l.loads === 'win32-x64')) {
      const probe = path.join(logs, `${leg.name}.probe`);
      fs.rmSync(probe, { force: true });
      await run(emulate.wine(), [runtimeExe(leg.runtime), '-e', 'require("hwcrc"); require("fs").writeFileSync(process.argv[1], String(require("./lib/backend/select.js").selected().file))',
        emulate.winPath(probe)], { cwd: pkg, input: '', log: path.join(logs, `${leg.name}.probe.log`), allowFailure: true });
      const loaded = fs.existsSync(probe) ? fs.readFileSync(probe, 'utf8') : '';
      check(loaded.endsWith('\\@hwcrc\\win32-x64\\hwcrc.node'), `${leg.name}: loaded @hwcrc/win32-x64/hwcrc.node`,
        `${leg.name}: loaded '${loaded}', not @hwcrc/win32-x64/hwcrc.node`);
    }
    // The x64 musl Bun loaded the shipped musl binary, not the glibc one.
    for (const leg of ready.filter((l) => l.loads === 'linux-x64-musl')) {
      const probe = 'require("hwcrc"); console.log(/\\S+\\.node$/m.exec(require("fs").readFileSync("/proc/self/maps", "utf8"))?.[0])';
      const { stdout } = await run(path.join(logs, `${leg.name}.node.sh`), ['-e', probe], { cwd: pkg, capture: true, allowFailure: true });
      const loaded = stdout.trim();
      check(loaded === path.join(platforms, 'linux-x64-musl/hwcrc.node'), `${leg.name}: Bun for musl loaded @hwcrc/linux-x64-musl/hwcrc.node`,
        `${leg.name}: Bun for musl loaded '${loaded}', not the musl binary`);
    }
    // Each Node.js from 20 on, started where its executable cannot tell the
    // C library (through its dynamic loader; under the permission model,
    // reading only the project), still runs the native module: the staged
    // project holds both Linux x64 packages, so the process report decides.
    for (const leg of ready.filter((l) => l.runner === 'node-test' && Number(l.runtime.split('@')[1].split('.')[0]) >= 20)) {
      const node = runtimeExe(leg.runtime);
      const permission = Number(leg.runtime.split('@')[1].split('.')[0]) >= 22 ? '--permission' : '--experimental-permission';
      const probe = ['-e', "process.stdout.write(require('hwcrc/backend').name)"];
      for (const [how, command] of [
        ['through its dynamic loader', ['/lib64/ld-linux-x86-64.so.2', node, ...probe]],
        ['under the permission model', [node, permission, '--allow-addons', `--allow-fs-read=${staged.project}`, ...probe]],
      ]) {
        const { stdout } = await run(command[0], command.slice(1), { cwd: staged.project, capture: true, allowFailure: true,
          log: path.join(logs, `${leg.name}-started-${how.split(' ').pop()}.log`) });
        check(stdout === 'native', `${leg.name} ${how}: the native module`, `${leg.name} ${how}: '${stdout}', not the native module`);
      }
    }
    // Deno with exactly the permissions docs/runtimes.md gives the package,
    // in each layout an install makes (test/harness/deno-layouts.js): read
    // and FFI for the native module; read alone for WebAssembly (with the
    // fallback warning); read and the one variable that chooses it; and read
    // of the package's own folder alone, where every look for the platform
    // package is refused. No environment access otherwise: it must count as
    // unset.
    for (const leg of ready.filter((l) => l.runner === 'deno')) {
      step('Deno in every layout, with the least permissions');
      await denoLayouts({ deno: runtimeExe(leg.runtime), work: path.join(work, 'deno-layouts'), logs, check });
    }
    // Which HWCAP bits the shipped arm64 musl module was given on each path.
    for (const leg of ready.filter((l) => l.hwcap !== undefined)) {
      const file = path.join(logs, `${leg.name}.hwcap`);
      const lines = fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n') : [];
      const values = [...new Set(lines.filter((l) => l.includes('/@hwcrc/linux-arm64-musl/hwcrc.node ')).map((l) => l.split(' ')[1]))];
      let got = 'bad';
      if (values.length === 1) {
        const bits = BigInt(values[0]);
        got = { '11': 'pmull crc32', '01': 'crc32', '00': '' }[`${(bits >> 4n) & 1n}${(bits >> 7n) & 1n}`] ?? 'pmull only';
      }
      check(got === leg.hwcap, `${leg.name}: the shipped musl module was given HWCAP ${values[0]} (${leg.hwcap || 'neither CRC32 nor PMULL'})`,
        `${leg.name}: the shipped module saw HWCAP '${values.join(' ')}' (${got}), wanted '${leg.hwcap}'`);
    }
    if (problems.length) {
      for (const problem of problems) process.stderr.write(`  ${problem}\n`);
      fail(`a runtime failed (logs in ${path.relative(repo, logs)}/)`);
    }
  };
  await (has((leg) => leg.emulate?.wine) ? locked('wine', matrix) : matrix());
});
