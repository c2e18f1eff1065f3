'use strict';
// The npm packages as a release makes them (npm run pack:release):
//   - the release command refuses, packing nothing, when a binary of the
//     platform table is missing or fails its artifact check;
//   - it writes the main tarball, the source package's and one per platform
//     into one folder: the main one with JavaScript and WebAssembly but no
//     binary, no C or C++ and no install script or dependency, listing every
//     platform package in optionalDependencies at its own version; the source
//     one (@hwcrc/source) with the CMake project, the sources and mimalloc's,
//     at the same version; each platform one with only its binary, the
//     third-party notice, os, cpu and (Linux) libc from its row;
//   - installed offline into a scratch project with @hwcrc/source beside it
//     and built from source there on purpose (npx hwcrc-build), with a
//     package manager on PATH that fails if it is ever run: the source
//     builds and the build loads; with no source anywhere and npm offline,
//     hwcrc-build says in a line what it could not fetch;
//   - hwcrc-build says what happened: what asked for the build, what the
//     loader tried, a missing tool in one line, the signal that ended a
//     build, and nothing built where a build would change nothing;
//   - HWCRC_MIMALLOC_SOURCE is read afresh at every configure.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { suite, step, fail, run, needTools, which, build, repo } = require('../harness');
const { stagePackage, prebuildsIfMissing, packRelease } = require('../harness/stage');

// The bundled mimalloc source is what the build must use.
for (const name of ['HWCRC_MIMALLOC_SOURCE', 'HWCRC_BINARY', 'HWCRC_BACKEND', 'HWCRC_BUILD_FROM_SOURCE', 'npm_config_build_from_source']) {
  delete process.env[name];
}

const read = (file) => fs.readFileSync(file, 'utf8');
const lines = (text) => text.replace(/\n$/, '').split('\n');
const firstLine = (file) => lines(read(file))[0];
const lastLine = (file) => lines(read(file)).pop();
// Shows FILE and fails with MESSAGE.
const failWith = (message, text) => {
  if (text) process.stderr.write(`${text.replace(/\n$/, '')}\n`);
  fail(message);
};
const tarList = (tarball) => spawnSync('tar', ['-tzf', tarball], { encoding: 'utf8' }).stdout.trim().split('\n');

suite('46-package', async () => {
  needTools('cmake', 'node', 'npm', 'tar');
  await prebuildsIfMissing({ step });
  const { ARTIFACTS } = require(build.scripts.artifacts);
  const artifacts = ARTIFACTS.map((a) => a.out);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-package-'));
  try {
    step('pack:release refuses a missing binary, and one that fails its check');
    const bare = path.join(scratch, 'bare');
    fs.mkdirSync(path.join(bare, 'lib'), { recursive: true });
    fs.mkdirSync(path.join(bare, 'cmake'), { recursive: true });
    for (const file of ['package.json', 'LICENSE', 'cmake/node-api.json']) fs.copyFileSync(path.join(repo, file), path.join(bare, file));
    for (const folder of ['release', 'lib/backend']) fs.cpSync(path.join(repo, folder), path.join(bare, folder), { recursive: true });
    fs.symlinkSync(path.join(repo, 'node_modules'), path.join(bare, 'node_modules'));
    // Every binary but the last; the first replaced by the arm64 one.
    for (const artifact of artifacts.slice(0, -1)) {
      fs.mkdirSync(path.dirname(path.join(bare, artifact)), { recursive: true });
      fs.copyFileSync(path.join(repo, artifact), path.join(bare, artifact));
    }
    fs.copyFileSync(path.join(repo, artifacts[2]), path.join(bare, artifacts[0]));
    const refused = spawnSync(process.execPath, ['release/pack-release.js', '--out', path.join(bare, 'out')],
      { cwd: bare, encoding: 'utf8' });
    if (refused.status === 0) fail(`pack:release packed without ${artifacts.at(-1)}`);
    const refusal = refused.stderr.replace(/\n$/, '');
    if (!refusal.startsWith('hwcrc: pack:release refused: ') || !refusal.endsWith('Build them with npm run prebuilds')) {
      failWith('pack:release did not refuse in one line', refusal);
    }
    if (!refusal.includes(`${artifacts.at(-1)} is missing`)) failWith('the refusal does not name the missing binary', refusal);
    if (!refusal.includes(`${artifacts[0]} fails its check as linux-x64: machine is AArch64`)) {
      failWith('the refusal does not name the binary that fails its check', refusal);
    }
    if (refusal.includes(artifacts[1])) failWith('the refusal names a good binary', refusal);
    const out = path.join(bare, 'out');
    if (fs.existsSync(out) && fs.readdirSync(out).some((name) => name.endsWith('.tgz'))) fail('pack:release left a tarball behind');

    step('npm run pack:release');
    const release = path.join(scratch, 'release');
    await packRelease(release, { log: path.join(scratch, 'release.log') });
    console.log(read(path.join(scratch, 'release.log')).trim());
    const { version } = require(path.join(repo, 'package.json'));
    const { PLATFORMS, BINARY } = require(path.join(repo, 'lib/backend/platforms.js'));
    const main = path.join(release, `hwcrc-${version}.tgz`);
    if (!fs.existsSync(main)) fail('no main tarball');
    const sourceTarball = path.join(release, `hwcrc-source-${version}.tgz`);
    const expected = PLATFORMS.map((r) => `hwcrc-${r.name}-${version}.tgz`).concat(`hwcrc-${version}.tgz`, `hwcrc-source-${version}.tgz`).sort().join(' ');
    const held = fs.readdirSync(release).sort().join(' ');
    if (held !== expected) fail(`the release folder holds ${held}, not ${expected}`);

    const contents = tarList(main).map((name) => name.replace(/^package\//, '')).sort();
    for (const file of ['LICENSE', 'bin/hwcrc-build.js', 'install/build.js', 'lib/backend/platforms.js', 'wasm/hwcrc.simd.wasm']) {
      if (!contents.includes(file)) fail(`the main tarball lacks ${file}`);
    }
    const binaries = contents.filter((name) => /\.node$|^prebuilds\//.test(name));
    if (binaries.length) failWith('the main tarball carries a binary', binaries.join('\n'));
    // C and C++ would make Yarn's PnP linker unpack the whole package.
    const native = contents.filter((name) => /\.(c|cc|cpp|h|hpp|cmake)$|^CMakeLists\.txt$|^third_party\//.test(name));
    if (native.length) failWith('the main tarball carries what only a source build reads', native.join('\n'));
    const sources = tarList(sourceTarball).map((name) => name.replace(/^package\//, ''));
    for (const file of ['CMakeLists.txt', 'cmake/mimalloc.cmake', 'src/module/entry.cc', 'LICENSE', 'THIRD-PARTY-NOTICES.md', 'third_party/mimalloc/LICENSE']) {
      if (!sources.includes(file)) failWith(`the source tarball lacks ${file}`, sources.join('\n'));
    }
    if (!sources.some((name) => /^third_party\/mimalloc\/mimalloc_.*\.orig\.tar\..*$/.test(name))) {
      fail("the source tarball lacks mimalloc's source");
    }
    const manifestOf = (tarball) => JSON.parse(spawnSync('tar', ['-xzOf', tarball, 'package/package.json'], { encoding: 'utf8' }).stdout);
    try {
      const INSTALL_SCRIPTS = ['preinstall', 'install', 'postinstall'];
      const mainManifest = manifestOf(main);
      for (const script of INSTALL_SCRIPTS) assert.equal(mainManifest.scripts?.[script], undefined, `main package has ${script}`);
      assert.deepEqual(mainManifest.optionalDependencies, Object.fromEntries(PLATFORMS.map((row) => [row.package, version])));
      assert.equal(mainManifest.os, undefined, 'the main package installs anywhere');
      assert.equal(mainManifest.dependencies, undefined, 'a library install is hwcrc and its platform package');
      assert.equal(mainManifest.type, 'commonjs');
      assert.equal(mainManifest.sideEffects, false);
      const sourceManifest = manifestOf(sourceTarball);
      assert.deepEqual([sourceManifest.name, sourceManifest.version, Object.keys(sourceManifest.dependencies)], ['@hwcrc/source', version, ['node-api-headers']]);
      assert.equal(sourceManifest.scripts, undefined, '@hwcrc/source has scripts');
      for (const row of PLATFORMS) {
        const tarball = path.join(release, `hwcrc-${row.name}-${version}.tgz`);
        const pkg = manifestOf(tarball);
        assert.equal(pkg.name, row.package);
        assert.equal(pkg.version, version);
        assert.deepEqual([pkg.os, pkg.cpu, pkg.libc], [[row.os], [row.cpu], row.libc ? [row.libc] : undefined], row.name);
        assert.equal(pkg.scripts, undefined, `${row.package} has scripts`);
        assert.equal(pkg.dependencies, undefined, `${row.package} has dependencies`);
        assert.deepEqual(tarList(tarball).sort(), ['package/LICENSE', 'package/README.md', 'package/THIRD-PARTY-NOTICES.md', `package/${BINARY}`, 'package/package.json'].sort(), row.name);
        const binary = spawnSync('tar', ['-xzOf', tarball, `package/${BINARY}`], { maxBuffer: 64 << 20 }).stdout;
        assert.ok(binary.equals(fs.readFileSync(path.join(repo, 'npm', row.name, BINARY))), `${row.package} holds another binary`);
      }
    } catch (error) {
      failWith('the release manifests are wrong', error.message);
    }

    step('attw on every tarball and publint --strict: no problem');
    for (const name of fs.readdirSync(release).filter((file) => file.endsWith('.tgz')).sort()) {
      const tarball = path.join(release, name);
      for (const [tool, args] of [['attw', ['--format', 'ascii']], ['publint', ['--strict']]]) {
        const r = spawnSync(process.execPath, [path.join(repo, 'node_modules/.bin', tool), ...args, tarball], { encoding: 'utf8', env: { ...process.env, NO_COLOR: '1' } });
        const said = `${r.stdout}${r.stderr}`;
        // publint also makes suggestions, which count as problems here.
        if (r.status !== 0 || (tool === 'publint' && !said.includes('All good!'))) failWith(`${tool} finds a problem in ${name}`, said);
      }
    }

    step('installed offline with @hwcrc/source, built from it on purpose (npx hwcrc-build), with no package manager');
    const standIn = path.join(scratch, 'no-package-manager');
    fs.mkdirSync(standIn);
    for (const manager of ['apt-get', 'apt', 'dpkg', 'apk', 'yum', 'dnf']) {
      fs.writeFileSync(path.join(standIn, manager), `#!/bin/sh\necho "${manager} $*" >>"${standIn}/ran"\nexit 1\n`, { mode: 0o755 });
    }
    // The source package's dependency as this repository has it, so npm
    // needs no registry.
    const staged = await stagePackage(path.join(scratch, 'stage'), {
      tarball: main, dependencies: true, devPackages: ['node-api-headers'],
      install: { command: ['npm'], args: ['--offline', '--omit=optional', '--no-audit', '--no-fund', '--foreground-scripts', sourceTarball],
        log: path.join(scratch, 'install.log') },
    });
    const project = staged.project;
    const installed = staged.package;
    const sourceDir = path.join(project, 'node_modules/@hwcrc/source');
    const built = path.join(installed, 'build/Release/hwcrc.node');
    if (fs.existsSync(path.join(installed, 'build'))) fail('installing built something');
    const node = (args, options = {}) => spawnSync(options.exe || process.execPath, args, {
      cwd: project, encoding: 'utf8', env: { ...process.env, ...options.env },
    });
    const backend = () => node(['-p', 'require("hwcrc/backend").name']).stdout.trim();
    if (backend() !== 'wasm') fail('with no platform package and no build, the package does not run on WebAssembly');
    const buildLog = path.join(scratch, 'build.log');
    await run('npx', ['--offline', 'hwcrc-build'], { cwd: project, env: { PATH: `${standIn}:${process.env.PATH}` }, log: buildLog, name: 'npx hwcrc-build' });
    if (fs.existsSync(path.join(standIn, 'ran'))) fail(`the build ran a package manager: ${read(path.join(standIn, 'ran')).trim()}`);
    if (firstLine(buildLog) !== `hwcrc-build: building ${built} from source, because hwcrc-build was run`) {
      failWith('the build did not say what it builds and why', lines(read(buildLog)).slice(0, 3).join('\n'));
    }
    if (lines(read(buildLog))[1] !== `hwcrc-build: the sources: ${sourceDir} (installed in the project)`) {
      failWith('the build did not say where its sources are', lines(read(buildLog)).slice(0, 3).join('\n'));
    }
    const mimalloc = new RegExp(`^-- mimalloc: source ${installed.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}/build/cmake-host/_deps/mimalloc/[^/]+, from the package's copy$`, 'm');
    if (!mimalloc.test(read(buildLog))) {
      failWith('the build did not use the bundled mimalloc source', lines(read(buildLog)).filter((l) => l.includes('mimalloc')).join('\n'));
    }
    if (lastLine(buildLog) !== `hwcrc-build: built ${built}, which loads`) {
      failWith('the build did not end by saying it loads', lines(read(buildLog)).slice(-3).join('\n'));
    }
    const probe = 'const m = require("hwcrc"); console.log(m.crc32("123456789").toString(16), m.crc32c("123456789").toString(16), require("hwcrc/backend").name)';
    if (node(['-e', probe]).stdout.trim() !== 'cbf43926 e3069283 native') fail('the package does not run its build');
    // The names Node.js's ESM view gives each subpath: those the types give.
    const esm = node(['--input-type=module', '-e', "const names = async (s) => Object.keys(await import(s)).sort().join(' '); console.log(await names('hwcrc/backend'), '|', await names('hwcrc/combine'))"]);
    if (esm.stdout.trim() !== 'default name simd | crc32Combine crc32cCombine default') failWith("Node.js's ESM view of the subpaths", esm.stdout + esm.stderr);

    step('hwcrc-build says what asked, what was tried and how the build ended');
    const bin = path.join(project, 'node_modules/.bin/hwcrc-build');
    const nope = path.join(scratch, 'nope.node');
    // A real (incremental) build with HWCRC_BINARY set: it says the loader
    // takes that file instead.
    const named = path.join(scratch, 'named.log');
    await run(bin, [], { cwd: project, env: { HWCRC_BINARY: nope }, log: named, name: 'the rebuild' });
    if (lastLine(named) !== `hwcrc-build: HWCRC_BINARY names ${nope}: the loader takes that file instead of this build while it is set`) {
      failWith('the build did not say that HWCRC_BINARY overrides it', lines(read(named)).slice(-3).join('\n'));
    }
    // Stand-in tools: cmake that passes the version check, then ends as told.
    const tools = path.join(scratch, 'tools');
    fs.mkdirSync(tools);
    const cmakeRan = path.join(scratch, 'cmake-ran');
    const cmakeStandIn = (end) => fs.writeFileSync(path.join(tools, 'cmake'),
      `#!/bin/sh\nif [ "$1" = --version ]; then echo "cmake version 3.31.6"; exit 0; fi\necho "cmake $*" >>"${cmakeRan}"\n${end}\n`, { mode: 0o755 });
    const onlyNode = path.join(scratch, 'only-node');
    fs.mkdirSync(onlyNode);
    fs.symlinkSync(which('node'), path.join(onlyNode, 'node'));
    const withTools = `${tools}:${process.env.PATH}`;
    // One case: its environment, PATH, arguments, exit status, first line
    // ('*' for any), last line (a '*' at its end: any rest), and whether cmake
    // may run. Returns the log.
    const hwcrcBuild = (name, { env = {}, PATH, args = [], status, first = '*', last, cmake }) => {
      fs.rmSync(cmakeRan, { force: true });
      const caseEnv = { ...process.env, ...env, PATH };
      delete caseEnv.CC;
      delete caseEnv.CXX;
      // Both streams in one log, in order, as the shell's 2>&1 gives them.
      const r = spawnSync('/bin/sh', ['-c', 'exec "$0" "$@" 2>&1', which('node') || 'node', bin, ...args],
        { cwd: project, env: caseEnv, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
      const log = r.stdout;
      const got = r.status ?? 1;
      if (got !== status) failWith(`${name}: exit status ${got}, not ${status}`, log);
      if (first !== '*' && lines(log)[0] !== first) failWith(`${name}: first line is not: ${first}`, log);
      const lastLine = lines(log).pop();
      if (last.endsWith('*') ? !lastLine.startsWith(last.slice(0, -1)) : lastLine !== last) failWith(`${name}: last line is not: ${last}`, log);
      if (/^\s+at /m.test(log)) failWith(`${name}: a stack trace`, log);
      if (!cmake && fs.existsSync(cmakeRan)) fail(`${name}: cmake ran: ${read(cmakeRan).trim()}`);
      return log;
    };
    const building = `hwcrc-build: building ${built} from source, because`;
    cmakeStandIn('kill -KILL $$');
    const signal = hwcrcBuild('signal', { PATH: withTools, status: 1, first: `${building} hwcrc-build was run`,
      last: 'hwcrc-build: the build was ended by SIGKILL', cmake: true });
    if (!lines(signal).includes('build: cmake was ended by SIGKILL')) fail('the build did not say which tool was killed');
    cmakeStandIn('exit 3');
    hwcrcBuild('npm-flag', { env: { npm_config_build_from_source: 'true' }, PATH: withTools, args: ['--if-needed'], status: 1,
      first: `${building} npm_config_build_from_source=true asks for it`, last: 'hwcrc-build: the build failed (exit status 3)', cmake: true });
    hwcrcBuild('variable', { env: { HWCRC_BUILD_FROM_SOURCE: '1' }, PATH: withTools, args: ['--if-needed'], status: 1,
      first: `${building} HWCRC_BUILD_FROM_SOURCE=1 asks for it`, last: 'hwcrc-build: the build failed (exit status 3)', cmake: true });
    hwcrcBuild('loads', { PATH: withTools, args: ['--if-needed'], status: 0, last: 'hwcrc-build: nothing to build: a binary loads here' });
    const namedMissing = hwcrcBuild('named-missing', { env: { HWCRC_BINARY: nope }, PATH: withTools, args: ['--if-needed'], status: 1,
      first: 'hwcrc-build: not building: HWCRC_BINARY names the only file the loader tries, and it is refused:',
      last: 'hwcrc-build: unset HWCRC_BINARY to use a build, or name a binary that loads' });
    if (!lines(namedMissing).some((l) => l.startsWith(`  ${nope}: `))) fail('named-missing: the refused file is not listed');
    hwcrcBuild('named-loads', { env: { HWCRC_BINARY: built }, PATH: withTools, args: ['--if-needed'], status: 0,
      last: `hwcrc-build: nothing to build: HWCRC_BINARY names ${built}, which loads` });
    hwcrcBuild('unknown', { PATH: withTools, args: ['--force'], status: 2,
      last: 'hwcrc-build: unknown option --force; usage: hwcrc-build [--if-needed] [--source DIR] (hwcrc-build --help)' });
    const usage = spawnSync(process.execPath, [bin, '--help'], { cwd: project, encoding: 'utf8' });
    if (usage.status !== 0 || !usage.stdout.startsWith('Usage: hwcrc-build [--if-needed] [--source DIR]\n') || usage.stderr) {
      failWith(`hwcrc-build --help: exit status ${usage.status}`, usage.stdout + usage.stderr);
    }
    // Without the build, nothing loads: --if-needed says what the loader tried.
    fs.rmSync(path.join(installed, 'build/Release'), { recursive: true, force: true });
    const needed = hwcrcBuild('needed', { PATH: withTools, args: ['--if-needed'], status: 1,
      first: `${building} no binary for platform linux, architecture x64, C library glibc loads here:`,
      last: 'hwcrc-build: the build failed (exit status 3)', cmake: true });
    if (!lines(needed).some((l) => l.startsWith(`  ${built}: `))) fail("needed: the local build's path is not listed as tried");
    const noCmake = hwcrcBuild('no-cmake', { PATH: onlyNode, status: 1, last: 'hwcrc-build: the build failed (exit status 1)' });
    if (!lines(noCmake).includes('hwcrc: cannot build: cmake is not installed or not on PATH; a source build needs CMake 3.20 or later')) {
      failWith('no-cmake: the missing tool is not named', noCmake);
    }
    fs.symlinkSync(which('cmake'), path.join(onlyNode, 'cmake'));
    const noCompiler = hwcrcBuild('no-compiler', { PATH: onlyNode, status: 1, last: 'hwcrc-build: the build failed (exit status 1)' });
    if (!lines(noCompiler).includes('hwcrc: cannot build: no C compiler found (tried cc, gcc, clang; set CC to name one); a source build needs a C/C++ compiler with C++20')) {
      failWith('no-compiler: the missing tool is not named', noCompiler);
    }
    if (backend() !== 'wasm') fail('after a failed build the package does not run on WebAssembly');
    // No source anywhere, and npm offline with an empty cache: one line says
    // what could not be fetched, and nothing is built.
    const moved = path.join(scratch, 'source-aside');
    fs.renameSync(sourceDir, moved);
    hwcrcBuild('no-source', { env: { npm_config_offline: 'true', npm_config_cache: path.join(scratch, 'empty-cache') }, PATH: withTools,
      status: 1, last: `hwcrc-build: cannot fetch @hwcrc/source@${version} with npm: ` + '*' });
    fs.renameSync(moved, sourceDir);

    step('HWCRC_MIMALLOC_SOURCE is read afresh at every configure');
    const headers = node(['-p', 'require("node-api-headers").include_dir']).stdout.trim();
    const configure = (args, env = {}) => spawnSync('sh', ['-c', 'exec "$0" "$@" 2>&1', 'cmake', '-S', sourceDir, '-B', path.join(scratch, 'configure'),
      `-DNODE_API_HEADERS_DIR=${headers}`, ...args], { encoding: 'utf8', env: { ...process.env, ...env } });
    let c = configure([], { HWCRC_MIMALLOC_SOURCE: '/nonexistent' });
    if (c.status === 0) fail('configure passed with a mimalloc source that does not exist');
    if (!c.stdout.includes('mimalloc: /nonexistent, from the HWCRC_MIMALLOC_SOURCE environment')) failWith('configure did not name the bad source', c.stdout);
    c = configure([`-DHWCRC_MIMALLOC_SOURCE=${installed}`]);
    if (c.status === 0) fail("configure passed with a folder that is not mimalloc's");
    c = configure([]);
    if (c.status !== 0) failWith('a bad mimalloc source stuck in the CMake cache', c.stdout);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
