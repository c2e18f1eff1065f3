'use strict';
// The x64 musl and win32-x64 prebuilt binaries, built and checked, and proven:
//   - x64 musl: the kernels as a static executable, natively and on a
//     processor without AVX-512 (qemu-x86_64); the shipped binary loaded by
//     the musl test host through musl's own loader, from two threads, on each
//     kernel path: AVX-512 (natively, where this processor has it), 128-bit
//     folding, SSE4.2 alone and the table (CPU models under qemu-x86_64);
//   - win32-x64: the same bytes built from two copies of the tree at
//     different paths, with neither path inside; the artifact check's
//     refusal of bad DLLs (among them one importing Node-API from node.exe,
//     plainly or delay-loaded); the kernels as a static Windows executable
//     under Wine; the shipped DLL in a host with only some of Node-API, where
//     it refuses to start with the name of what is missing; the shipped DLL
//     in Windows Node.js under Wine, loaded by a worker, then another, then
//     the main thread; and the whole JavaScript suite on the native backend
//     in that Node.js renamed app.exe, as an application embedding it is
//     (the win32 leg of test/harness/legs.js).
const fs = require('node:fs');
const path = require('node:path');
const { suite, step, fail, run, tail, needTools, needFiles, locked, build, repo } = require('../harness');
const { TARGETS } = require(build.scripts.targets);
const legs = require('../harness/legs');
const { runtimeExe } = require('../harness/runtimes');
const { stagePackage } = require('../harness/stage');
const emulate = require('../harness/emulate');
const { runLegs, report } = require('../harness/legs-runner');

suite('45-x64-musl-win32', async () => {
  needTools('cmake', 'node', 'npm', 'tar', 'readelf', 'clang', 'ld.lld', 'x86_64-linux-musl-gcc', 'qemu-x86_64',
    'x86_64-w64-mingw32-gcc-win32', 'x86_64-w64-mingw32-strip', 'x86_64-w64-mingw32-dlltool', 'llvm-dlltool', 'git');
  needFiles([['/lib/ld-musl-x86_64.so.1', 'musl, musl-dev', 'x64 musl'], ['/usr/lib/x86_64-linux-musl/libc.so', 'musl, musl-dev', 'x64 musl']]);
  const wine = emulate.wine();
  const work = path.join(repo, 'build/x64-musl-win32');
  fs.mkdirSync(work, { recursive: true });
  const capture = async (command, args, options) => (await run(command, args, { capture: true, ...options })).stdout.trim();
  const headers = await capture(process.execPath, ['-p', 'require("node-api-headers").include_dir']);
  const read = (file) => fs.readFileSync(file, 'utf8');

  step('prebuilt binaries, built and checked');
  await build.prebuilds({ args: ['--only', 'linux-x64-musl,win32-x64'] });
  const muslModule = 'npm/linux-x64-musl/hwcrc.node';
  const win32Module = 'npm/win32-x64/hwcrc.node';

  step('x64 musl: the kernels as a static executable, the shipped binary in the musl test host');
  const muslBuild = path.join(repo, 'build/cmake-musl-host-x64');
  const muslLog = path.join(work, 'musl-build.log');
  await run('cmake', ['-S', 'test/hosts/musl-host', '-B', muslBuild, '-G', 'Ninja',
    `-DCMAKE_TOOLCHAIN_FILE=${path.join(repo, TARGETS['linux-x64-musl'].toolchain)}`, `-DNODE_API_HEADERS_DIR=${headers}`], { log: muslLog, name: 'the musl test build' });
  await run('cmake', ['--build', muslBuild, '--target', 'musl_host', 'musl_kernels_test'], { log: `${muslLog}.build`, name: 'the musl test build' });
  const kernelsTest = path.join(muslBuild, 'musl_kernels_test');
  const host = path.join(muslBuild, 'musl_host');
  if ((await capture('readelf', ['-l', kernelsTest])).includes('INTERP')) fail('musl_kernels_test is not static');
  if (!(await capture('readelf', ['-l', host])).includes('/lib/ld-musl-x86_64.so.1')) fail("musl_host does not use musl's loader");
  await run(kernelsTest, []);
  await run('qemu-x86_64', ['-cpu', 'Westmere', kernelsTest]);
  // This processor's own best path, then each lesser one on a CPU model that
  // offers exactly what it needs; the host checks the model first.
  const flags = new Set((/^flags\s*:(.*)$/m.exec(read('/proc/cpuinfo'))?.[1] || '').trim().split(/\s+/));
  let native = 'avx512';
  if (!['avx512f', 'avx512bw', 'avx512vl', 'vpclmulqdq'].every((flag) => flags.has(flag))) {
    console.log('45-x64-musl-win32: this processor has no AVX-512 with VPCLMULQDQ; its native run takes the 128-bit path');
    native = 'pclmul';
  }
  await run(host, [muslModule, native]);
  await run('qemu-x86_64', ['-cpu', 'Westmere', host, muslModule, 'pclmul']);
  await run('qemu-x86_64', ['-cpu', 'Nehalem', host, muslModule, 'sse42']);
  await run('qemu-x86_64', ['-cpu', 'qemu64', host, muslModule, 'table']);

  step('win32: the same DLL from two copies of the tree at different paths');
  // Each copy holds the files git knows (committed or not, ignored ones left
  // out) and the Node-API headers, and builds with the same mimalloc source.
  const mimalloc = ['third_party/mimalloc', 'third_party/src'].flatMap((dir) => {
    const full = path.join(repo, dir);
    return fs.existsSync(full) ? fs.readdirSync(full).filter((n) => /^mimalloc_.*\.orig\.tar\./.test(n)).map((n) => path.join(full, n)) : [];
  })[0];
  if (!mimalloc) fail('no mimalloc source tarball (the prebuild fetches it)');
  const copies = [path.join(work, 'copy-a'), path.join(work, 'copy-b/at/another/depth')];
  const files = (await capture('git', ['ls-files', '--cached', '--others', '--exclude-standard'])).split('\n')
    .filter((file) => fs.existsSync(path.join(repo, file)));
  for (const copy of copies) {
    fs.rmSync(copy, { recursive: true, force: true });
    fs.mkdirSync(path.join(copy, 'node_modules'), { recursive: true });
    await run('tar', ['-cf', path.join(work, 'tree.tar'), '-T', '-'], { input: `${files.join('\n')}\n` });
    await run('tar', ['-xf', path.join(work, 'tree.tar'), '-C', copy]);
    fs.cpSync(path.join(repo, 'node_modules/node-api-headers'), path.join(copy, 'node_modules/node-api-headers'), { recursive: true });
    await run(process.execPath, ['release/prebuild.js', '--only', 'win32-x64'], { cwd: copy, env: { HWCRC_MIMALLOC_SOURCE: mimalloc },
      log: path.join(work, 'copy-build.log'), name: `the build in ${copy}` });
  }
  fs.rmSync(path.join(work, 'tree.tar'), { force: true });
  const bytes = copies.map((copy) => fs.readFileSync(path.join(copy, win32Module)));
  if (!bytes[0].equals(bytes[1])) fail('the DLLs built at two paths differ');
  if (!bytes[0].equals(fs.readFileSync(path.join(repo, win32Module)))) fail("the DLL built here differs from the copies' one");
  // A path appears as itself, or as a symbol name with / and . made _ (as
  // dlltool names an import library's symbols after its path).
  copies.forEach((copy, i) => {
    for (const form of [copy, copy.replace(/[/.-]/g, '_')]) {
      if (bytes[i].includes(form)) fail(`the DLL built in ${copy} holds its path as ${form}`);
    }
  });
  fs.rmSync(path.join(work, 'copy-a'), { recursive: true, force: true });
  fs.rmSync(path.join(work, 'copy-b'), { recursive: true, force: true });

  step('win32: the artifact check refuses bad DLLs');
  // Two builds of one bad source: with an import library for node.exe from
  // GNU dlltool, and delay-loaded from node.exe, as LLVM's tools make it.
  const def = path.join(work, 'node.def');
  fs.writeFileSync(def, 'LIBRARY node.exe\nEXPORTS\n  napi_create_uint32\n');
  await run('x86_64-w64-mingw32-dlltool', ['-d', def, '-l', path.join(work, 'libnode.a'), '-D', 'node.exe']);
  await run('llvm-dlltool', ['-m', 'i386:x86-64', '-d', def, '-l', path.join(work, 'libnode-llvm.a'), '-D', 'node.exe']);
  const badSource = path.join(repo, 'test/hosts/win32/bad-artifact.c');
  await run('x86_64-w64-mingw32-gcc-win32', ['-O2', '-shared', '-shared-libgcc', '-Wl,--disable-dynamicbase', badSource,
    path.join(work, 'libnode.a'), '-o', path.join(work, 'bad.dll')]);
  const libgccDir = path.dirname(await capture('x86_64-w64-mingw32-gcc-win32', ['-print-libgcc-file-name']));
  await run('clang', ['--target=x86_64-w64-windows-gnu', '-fuse-ld=lld', '-O2', '-shared', badSource, `-L${libgccDir}`,
    path.join(work, 'libnode-llvm.a'), '-Wl,--delayload=node.exe', '-o', path.join(work, 'bad-delay.dll')]);
  // The problems the check must report for each DLL.
  const refusals = {
    'bad.dll': ['not just napi_register_module_v1', 'imports from libgcc_s_seh-1.dll', 'lacks DYNAMIC_BASE', 'lacks HIGH_ENTROPY_VA',
      'imports from node.exe (napi_create_uint32)', 'binds "napi_not_a_function", which is not in Node-API'],
    'bad-delay.dll': ['delay-imports from node.exe (napi_create_uint32)', 'binds "napi_not_a_function"'],
  };
  const checkLog = path.join(work, 'bad-check.log');
  for (const [dll, expected] of Object.entries(refusals)) {
    const r = await run(process.execPath, [build.scripts.checkArtifacts, `${path.join(work, dll)}:win32-x64`], { log: checkLog, allowFailure: true });
    if (r.status === 0) fail(`the artifact check passed ${dll}, which it must refuse\n${tail(checkLog)}`);
    for (const line of expected) if (!read(checkLog).includes(line)) fail(`check did not report for ${dll}: ${line}\n${tail(checkLog)}`);
  }
  const truncated = path.join(work, 'truncated.node');
  fs.writeFileSync(truncated, fs.readFileSync(path.join(repo, win32Module)).subarray(0, 4096));
  const truncatedLog = path.join(work, 'truncated-check.log');
  const t = await run(process.execPath, [build.scripts.checkArtifacts, `${truncated}:win32-x64`], { log: truncatedLog, allowFailure: true });
  if (t.status === 0) fail('the artifact check passed a truncated DLL');
  if (!read(truncatedLog).includes('past the 4096-byte file')) fail(`truncation not reported\n${tail(truncatedLog)}`);

  step('the Wine prefix set-up, against a wine64 of its own that fails as a flaky one does');
  await run(process.execPath, ['--test', 'test/harness/wine-prefix.test.js'], { name: 'the Wine prefix set-up test' });

  // Wine, in a prefix of this run's own, one Wine suite at a time.
  await locked('wine', async () => {
    emulate.winePrefix('x64-musl-win32');
    const winPath = emulate.winPath;

    step('win32: the kernels as a static Windows executable, under Wine');
    const win32Build = path.join(repo, 'build/cmake-win32-tests');
    const win32Log = path.join(work, 'win32-build.log');
    await run('cmake', ['-S', 'test/hosts/win32', '-B', win32Build, '-G', 'Ninja',
      `-DCMAKE_TOOLCHAIN_FILE=${path.join(repo, TARGETS['win32-x64'].toolchain)}`, `-DNODE_API_HEADERS_DIR=${headers}`], { log: win32Log, name: 'the win32 test build' });
    await run('cmake', ['--build', win32Build, '--target', 'win32_kernels_test', 'partial_host', 'partial_libnode_host'],
      { log: `${win32Log}.build`, name: 'the win32 test build' });
    const kernelsLog = path.join(work, 'win32-kernels.log');
    await run(wine, [path.join(win32Build, 'win32_kernels_test.exe')], { log: kernelsLog, input: '', name: 'the kernels under Wine' });
    console.log(read(kernelsLog).trim());

    step('win32: the shipped DLL in hosts with only some of Node-API, in the executable or in libnode.dll');
    for (const partial of ['partial_host', 'partial_libnode_host']) {
      const log = path.join(work, `${partial}.log`);
      await run(wine, [path.join(win32Build, `${partial}.exe`), winPath(path.join(repo, win32Module))],
        { log, input: '', name: `the DLL in ${partial}, which lacks some of Node-API` });
      console.log(read(log).trim());
    }

    const [leg] = legs.group('win32');
    const version = leg.runtime.split('@').pop();
    step(`win32: the shipped DLL in Windows Node.js ${version} under Wine`);
    const winNode = runtimeExe(leg.runtime);
    const smoke = path.join(work, 'win32-smoke.txt');
    fs.rmSync(smoke, { force: true });
    await run(wine, [winNode, winPath(path.join(repo, 'test/hosts/win32/smoke.js')), winPath(smoke), winPath(path.join(repo, win32Module))],
      { log: path.join(work, 'win32-node.log'), input: '', allowFailure: true });
    if (!fs.existsSync(smoke) || fs.statSync(smoke).size === 0) fail(`Windows Node.js wrote no result\n${tail(path.join(work, 'win32-node.log'), 20)}`);
    console.log(read(smoke).trim());
    if (read(smoke).split('\n')[0] !== `ok win32 x64 v${version}`) fail('the DLL failed in Windows Node.js');

    step(`win32: the JavaScript suite in Windows Node.js ${version} renamed app.exe, on the native backend`);
    // The packed package in a project's node_modules, with the suite inside;
    // the DLL named by HWCRC_BINARY.
    const app = path.join(work, 'app');
    const staged = await stagePackage(app, { name: 'renamed-host', packScripts: false, dependencies: true, devPackages: ['fast-check'],
      tests: ['test/js', 'test/hosts'] });
    fs.mkdirSync(path.join(app, 'bin'), { recursive: true });
    fs.copyFileSync(winNode, path.join(app, 'bin', leg.exeName));
    fs.copyFileSync(path.join(repo, win32Module), path.join(app, 'hwcrc.node'));
    const ready = { ...leg, exe: winPath(path.join(app, 'bin', leg.exeName)),
      env: { HWCRC_BACKEND: 'native', HWCRC_BINARY: winPath(path.join(app, 'hwcrc.node')) } };
    const results = await runLegs([ready], { logs: app, cwd: staged.package });
    if (report(results).length) fail(`the JavaScript suite failed in ${leg.exeName} (exit ${results[0].status})`);
    // The native backend, and the module loaded as the package entry's exports.
    const tap = read(results[0].log);
    if (!/^ok \d+ - HWCRC_BACKEND picks the backend the package entry gives$/m.test(tap) ||
      !/^ok \d+ - the package entry wraps the one native module it loaded, in an object of the same shape$/m.test(tap)) {
      fail(`${leg.exeName} did not run the suite on the native module`);
    }
  });
});
