'use strict';
// The prebuilt binaries, built and checked, and the module proven on
// emulated 64-bit Arm without Node.js (41-arm64-node runs the JavaScript
// suite there):
//   - the artifact check, and the check's own refusal of bad objects;
//   - the native tests cross-built for arm64 glibc, under qemu, every Arm
//     CRC32 kernel run;
//   - on musl: the kernels as a static executable, and the shipped musl binary
//     loaded by the musl test host from two threads, on both paths.
const fs = require('node:fs');
const path = require('node:path');
const { suite, step, fail, run, tail, needTools, needFiles, build, repo } = require('../harness');
const { TARGETS, GLIBC_FLOOR } = require(build.scripts.targets);

suite('40-arm', async () => {
  needTools('cmake', 'ctest', 'node', 'readelf', 'qemu-aarch64', 'aarch64-linux-gnu-gcc', 'aarch64-linux-gnu-strip',
    'aarch64-linux-musl-gcc', 'clang', 'ld.lld', 'x86_64-w64-mingw32-gcc', 'ninja');
  needFiles([['/usr/aarch64-linux-gnu/lib/libc.so.6', 'libc6-arm64-cross', 'arm64 glibc'],
    ['/usr/lib/aarch64-linux-musl/libc.so', 'musl:arm64', 'arm64 musl']]);
  const work = path.join(repo, 'build/arm');
  fs.mkdirSync(work, { recursive: true });
  const capture = async (command, args) => (await run(command, args, { capture: true })).stdout.trim();

  step('prebuilt binaries, built and checked');
  await build.prebuilds();
  const muslModule = path.join(repo, 'npm/linux-arm64-musl/hwcrc.node');

  step('the artifact check refuses bad objects');
  const libgcc = await capture('aarch64-linux-gnu-gcc', ['-print-libgcc-file-name']);
  const resource = await capture('clang', ['-print-resource-dir']);
  const source = path.join(repo, 'test/hosts/arm/bad-artifact.c');
  await run('clang', ['--target=aarch64-linux-musl', '-nostdinc', '-isystem', `${resource}/include`, '-isystem',
    '/usr/include/aarch64-linux-musl', '-moutline-atomics', '-O2', '-fPIC', '-shared', '-fuse-ld=lld', '-nostdlib', source,
    '-L/usr/lib/aarch64-linux-musl', '-lc', libgcc, '-o', path.join(work, 'bad-musl.so')]);
  await run('aarch64-linux-gnu-gcc', ['-O2', '-fPIC', '-shared', source, '-o', path.join(work, 'bad-gnu.so')]);
  const badLog = path.join(work, 'bad-check.log');
  const bad = await run(process.execPath, [build.scripts.checkArtifacts, `${path.join(work, 'bad-musl.so')}:linux-arm64-musl`,
    `${path.join(work, 'bad-gnu.so')}:linux-arm64`], { log: badLog, allowFailure: true });
  if (bad.status === 0) fail(`the artifact check passed objects it must refuse\n${tail(badLog)}`);
  for (const expected of ['not just napi_register_module_v1', 'imports __getauxval, which neither',
    `pthread_key_create@GLIBC_2.34, newer than GLIBC_${GLIBC_FLOOR}`]) {
    if (!fs.readFileSync(badLog, 'utf8').includes(expected)) fail(`check did not report: ${expected}\n${tail(badLog)}`);
  }

  step('native tests for arm64 glibc under qemu');
  const testsBuild = path.join(repo, 'build/cmake-arm64-gnu-tests');
  await build.target('linux-arm64', { tests: true, buildDir: testsBuild, outputDir: path.join(testsBuild, 'out'),
    log: path.join(work, 'native-build.log') });
  await run('ctest', ['--test-dir', testsBuild, '--output-on-failure', '--parallel', '2']);
  // Every kernel, the Arm CRC32 ones included, ran: none was skipped.
  const pathsLog = path.join(work, 'crc-paths.log');
  await run('qemu-aarch64', ['-L', '/usr/aarch64-linux-gnu', path.join(testsBuild, 'test/native/crc_paths_test')],
    { log: pathsLog, name: 'crc_paths_test' });
  const paths = fs.readFileSync(pathsLog, 'utf8');
  if (!paths.includes('arm64_crc')) fail('crc_paths_test ran no Arm CRC32 kernel');
  const skipped = paths.split('\n').filter((line) => line.startsWith('[  SKIPPED ]'));
  if (skipped.length) fail(`kernels were skipped under qemu:\n${skipped.join('\n')}`);

  step('musl: the kernels as a static executable, the shipped binary in the musl test host');
  const muslBuild = path.join(repo, 'build/cmake-musl-host');
  const headers = await capture(process.execPath, ['-p', 'require("node-api-headers").include_dir']);
  const muslLog = path.join(work, 'musl-build.log');
  await run('cmake', ['-S', 'test/hosts/musl-host', '-B', muslBuild, '-G', 'Ninja',
    `-DCMAKE_TOOLCHAIN_FILE=${path.join(repo, TARGETS['linux-arm64-musl'].toolchain)}`, `-DNODE_API_HEADERS_DIR=${headers}`],
  { log: muslLog, name: 'the musl test build' });
  await run('cmake', ['--build', muslBuild, '--target', 'musl_host', 'musl_kernels_test'], { log: `${muslLog}.build`, name: 'the musl test build' });
  if ((await capture('readelf', ['-l', path.join(muslBuild, 'musl_kernels_test')])).includes('INTERP')) fail('musl_kernels_test is not static');
  await run('qemu-aarch64', [path.join(muslBuild, 'musl_kernels_test')]);
  await run('qemu-aarch64', [path.join(muslBuild, 'musl_host'), muslModule, 'crc']);
  await run('qemu-aarch64', [path.join(muslBuild, 'musl_host'), muslModule, 'table']);
});
