'use strict';
// The module in Node.js for arm64 glibc under qemu (the arm64 legs of
// test/harness/legs.js):
//   - the JavaScript suite on each pinned arm64 Node.js against the arm64
//     glibc binary, with the CRC32 extension and with it hidden from
//     getauxval, all side by side, and which getauxval the module's probe
//     bound to (LD_DEBUG);
//   - the released packages loading their binaries on arm64 and on the host.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { suite, step, fail, run, needTools, needFiles, build, repo, linkPlatformPackage } = require('../harness');
const legs = require('../harness/legs');
const { runtimeExe } = require('../harness/runtimes');
const { stagePackage, prebuildsIfMissing, packRelease } = require('../harness/stage');
const emulate = require('../harness/emulate');
const { runLegs, report } = require('../harness/legs-runner');

const ROOT = emulate.SYSROOTS.aarch64;

suite('41-arm64-node', async () => {
  needTools('node', 'npm', 'tar', 'qemu-aarch64', 'aarch64-linux-gnu-gcc');
  needFiles([[`${ROOT}/lib/libc.so.6`, 'libc6-arm64-cross', 'arm64 glibc']]);
  const work = path.join(repo, 'build/arm');
  fs.mkdirSync(work, { recursive: true });
  const arm64 = legs.group('arm64');
  const versions = [...new Set(arm64.map((leg) => leg.runtime))];

  step('the arm64 glibc binary, built and checked');
  await build.prebuilds({ args: ['--only', 'linux-arm64'] });
  const glibcModule = path.join(repo, 'npm/linux-arm64/hwcrc.node');

  step(`arm64 Node.js ${versions.map((v) => v.split('@').pop()).join(' ')}`);
  for (const runtime of versions) {
    const version = runtime.split('@').pop();
    const { stdout } = await run('qemu-aarch64', ['-L', ROOT, runtimeExe(runtime), '-p', 'process.arch + " " + process.version'], { capture: true });
    if (stdout.trim() !== `arm64 v${version}`) fail(`arm64 Node.js reports '${stdout.trim()}'`);
  }

  step('JavaScript suite on arm64 glibc: Arm CRC32 path and table path (CRC32 hidden from getauxval), side by side');
  const mask = emulate.hwcapMask(work, { libc: 'glibc', arch: 'aarch64', name: 'hwcap-mask' });
  const unlink = linkPlatformPackage('linux-arm64');
  const bindings = (leg) => path.join(work, `bindings-${leg.name}`);
  try {
    // LD_DEBUG records what each import bound to.
    const ready = arm64.map((leg) => {
      for (const name of fs.readdirSync(work)) if (name.startsWith(`bindings-${leg.name}.`)) fs.rmSync(path.join(work, name));
      return { ...leg, env: { HWCRC_ADDON: glibcModule }, emulate: { ...leg.emulate,
        env: { ...(leg.emulate.mask ? { LD_PRELOAD: mask } : {}), LD_DEBUG: 'bindings', LD_DEBUG_OUTPUT: bindings(leg) } } };
    });
    const results = await runLegs(ready, { logs: work, cwd: repo });
    const failed = report(results, { title: 'JavaScript suite on arm64:' });
    if (failed.length) fail(`JavaScript suite failed on arm64: ${failed.join(' ')} (logs in build/arm/)`);
    // Which getauxval the module's own probe called: glibc's, or the mask's.
    for (const leg of ready) {
      const bound = emulate.boundGetauxval(bindings(leg), 'linux-arm64/hwcrc.node');
      const ok = leg.getauxval === 'mask' ? bound.some((lib) => lib.endsWith('hwcap-mask.so')) : bound.includes('/lib/libc.so.6');
      if (!ok) fail(`${leg.name}: the module's getauxval did not bind to ${leg.getauxval === 'mask' ? 'the mask' : "glibc's"}`);
    }
  } finally {
    unlink();
  }

  step('the released packages load their binaries on arm64 and on the host');
  await prebuildsIfMissing({ step });
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-arm-'));
  try {
    const release = await packRelease(path.join(scratch, 'release'), { log: path.join(work, 'pack.log') });
    // The main package and both machines' platform packages, unpacked where
    // a package manager would put them, beside the runtime dependencies.
    const staged = await stagePackage(path.join(scratch, 'stage'), { release, platforms: ['linux-x64', 'linux-arm64'], dependencies: true });
    // The native module, or a failure: the WebAssembly fallback would hide a
    // binary that does not load.
    const env = { HWCRC_BACKEND: 'native' };
    const probe = 'const m = require("hwcrc"); const s = m.crc32("123456789").toString(16) + " " + m.crc32c("123456789").toString(16);\nconsole.log(process.arch, Object.keys(m).join(","), s)';
    const host = await run(process.execPath, ['-e', probe], { cwd: staged.project, env, capture: true, allowFailure: true });
    if (host.stdout.trim() !== 'x64 crc32,crc32c cbf43926 e3069283') fail('host: package did not load');
    const arm = await run('qemu-aarch64', ['-L', ROOT, runtimeExe(arm64[0].runtime), '-e', probe],
      { cwd: staged.project, env, capture: true, allowFailure: true });
    if (arm.stdout.trim() !== 'arm64 crc32,crc32c cbf43926 e3069283') fail('arm64: package did not load');
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
