#!/usr/bin/env node
'use strict';
// Builds the native module with CMake into build/Release/hwcrc.node.
//   node install/build.js [--target NAME] [--debug] [--tests] [--sanitize address,undefined]
//                         [--build-dir DIR] [--output-dir DIR] [--source DIR] [-- extra cmake args]
// Without --target (or with --target host) it builds for this machine with
// its own compilers: the package's source build. A target is a name in the
// repository's release/targets.js (the platform's name, as linux-arm or
// win32-x64, or a test-only one as linux-s390x), built with its toolchain
// file and, on glibc, its base symbol version, into build/cmake-<target> and
// build/<target>/hwcrc.node unless told otherwise. The installed package
// has no release/ folder: it builds for its host only, from the source
// package (@hwcrc/source) that hwcrc-build names with --source: the CMake
// project and sources there, the Node-API headers of its node-api-headers,
// the build and its result in this package's build/ as in a checkout.
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const os = require('node:os');

const root = path.resolve(__dirname, '..');

function parseArgs(argv) {
  const opts = { target: 'host', type: 'Release', tests: false, sanitize: '', buildDir: null, outputDir: null, source: root, extra: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--') { opts.extra = argv.slice(i + 1); break; }
    else if (a === '--target') opts.target = argv[++i];
    else if (a.startsWith('--target=')) opts.target = a.slice('--target='.length);
    else if (a === '--debug') opts.type = 'Debug';
    else if (a === '--tests') opts.tests = true;
    else if (a === '--sanitize') opts.sanitize = argv[++i];
    else if (a === '--build-dir') opts.buildDir = argv[++i];
    else if (a === '--output-dir') opts.outputDir = argv[++i];
    else if (a === '--source') opts.source = path.resolve(argv[++i]);
    else { console.error(`build: unknown option ${a}`); process.exit(2); }
  }
  return opts;
}

function run(cmd, args) {
  const r = spawnSync(cmd, args, { stdio: 'inherit', cwd: root });
  if (r.error) { console.error(`build: cannot run ${cmd}: ${r.error.message}`); process.exit(1); }
  if (r.signal) {
    // Ended the same way, so whoever runs this build sees the signal too.
    console.error(`build: ${cmd} was ended by ${r.signal}`);
    process.kill(process.pid, r.signal);
    process.exit(1);
  }
  if (r.status !== 0) process.exit(r.status);
}

// The tools a host build needs, each missing one as one line, before CMake
// runs and buries the cause in its own output.
function checkTools() {
  const cmake = spawnSync('cmake', ['--version'], { encoding: 'utf8' });
  if (cmake.error || cmake.status !== 0) {
    return 'cmake is not installed or not on PATH; a source build needs CMake 3.20 or later';
  }
  const version = /cmake version (\d+)\.(\d+)/.exec(cmake.stdout);
  if (version && (Number(version[1]) < 3 || (Number(version[1]) === 3 && Number(version[2]) < 20))) {
    return `cmake ${version[1]}.${version[2]} is too old; a source build needs CMake 3.20 or later`;
  }
  const runs = (command) => {
    const [program, ...args] = command.trim().split(/\s+/);
    return spawnSync(program, [...args, '--version'], { stdio: 'ignore' }).status === 0;
  };
  const compilers = [
    ['C', process.env.CC ? [process.env.CC] : ['cc', 'gcc', 'clang'], 'CC'],
    ['C++', process.env.CXX ? [process.env.CXX] : ['c++', 'g++', 'clang++'], 'CXX'],
  ];
  for (const [language, commands, variable] of compilers) {
    if (!commands.some(runs)) {
      return `no ${language} compiler found (tried ${commands.join(', ')}; set ${variable} to name one); ` +
        'a source build needs a C/C++ compiler with C++20';
    }
  }
  return null;
}

function hasNinja() {
  return spawnSync('ninja', ['--version'], { stdio: 'ignore' }).status === 0;
}

// The named target's entry of release/targets.js, or null for the host.
function targetEntry(name) {
  if (name === 'host') return null;
  let TARGETS;
  try {
    ({ TARGETS } = require('../release/targets.js'));
  } catch (error) {
    if (error.code !== 'MODULE_NOT_FOUND') throw error;
    console.error(`build: --target ${name} needs the repository's release/targets.js; this copy builds for its host only`);
    process.exit(2);
  }
  if (!Object.hasOwn(TARGETS, name)) {
    console.error(`build: unknown target ${name}; one of: host, ${Object.keys(TARGETS).join(', ')}`);
    process.exit(2);
  }
  return TARGETS[name];
}

const opts = parseArgs(process.argv.slice(2));
const target = targetEntry(opts.target);
const host = target === null;
// A target without a toolchain file is built by this machine's compilers.
if (!target?.toolchain) {
  const missing = checkTools();
  if (missing) {
    console.error(`hwcrc: cannot build: ${missing}`);
    process.exit(1);
  }
}
const buildDir = path.resolve(root, opts.buildDir ?? (host ? 'build/cmake-host' : `build/cmake-${opts.target}`));
const outputDir = path.resolve(root, opts.outputDir ?? (host ? 'build/Release' : `build/${opts.target}`));
const headers = require(require.resolve('node-api-headers', { paths: [opts.source] })).include_dir;

const configure = ['-S', opts.source, '-B', buildDir, `-DCMAKE_BUILD_TYPE=${opts.type}`,
  `-DHWCRC_OUTPUT_DIR=${outputDir}`, `-DNODE_API_HEADERS_DIR=${headers}`,
  `-DHWCRC_BUILD_TESTS=${opts.tests ? 'ON' : 'OFF'}`, `-DHWCRC_SANITIZE=${opts.sanitize}`];
if (target?.toolchain) configure.push(`-DCMAKE_TOOLCHAIN_FILE=${path.join(opts.source, target.toolchain)}`);
if (target?.glibcBase) configure.push(`-DHWCRC_GLIBC_BASE=${target.glibcBase}`);
if (hasNinja()) configure.push('-G', 'Ninja');
run('cmake', [...configure, ...opts.extra]);
run('cmake', ['--build', buildDir, '--parallel', String(os.availableParallelism?.() ?? os.cpus().length)]);
