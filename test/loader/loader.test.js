'use strict';
// The package entry's choice of binary, in throw-away projects whose
// node_modules hold the package and fake platform packages (@hwcrc/<name>,
// with copies of the prebuilt binaries or broken files). LIBC claims a C
// library on this machine. Needs the prebuilt binaries (npm run prebuilds).
//   node --test test/loader/
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { root, prebuilt, folder, place, packageWith, inChild, loadIn, CHECK } = require('./fixture.js');
const { elfInterpreter } = require('../../lib/backend/binary-header.js');

const LOCAL = 'build/Release/hwcrc.node';
const x64Bytes = fs.readFileSync(prebuilt.x64Glibc);
const glibc = { 'linux-x64': { binary: prebuilt.x64Glibc } };

function assertLoaded(report, file) {
  assert.strictEqual(report.error, undefined, report.error?.message);
  assert.deepStrictEqual(report.keys, ['crc32', 'crc32c']);
  assert.deepStrictEqual(report.check, CHECK);
  assert.deepStrictEqual(report.loaded, [file]);
}

// The one error, naming what was wanted, every file tried with its reason,
// and what a source build needs; nothing was loaded.
function assertRefused(report, libc, tried) {
  assert.ok(report.error, `loaded ${report.loaded}`);
  assert.strictEqual(report.error.code, 'HWCRC_NO_BINARY');
  assert.deepStrictEqual(report.loaded, []);
  const [first, ...rest] = report.error.message.split('\n');
  assert.strictEqual(first, `hwcrc: no native binary for platform linux, architecture x64, C library ${libc}. Tried:`);
  assert.deepStrictEqual(report.error.tried.map((t) => t.file), tried.map(([file]) => file));
  tried.forEach(([file, reason], i) => {
    assert.match(report.error.tried[i].reason, reason, file);
    assert.strictEqual(rest[i], `  ${file}: ${report.error.tried[i].reason}`);
  });
  assert.match(rest.at(-1), /CMake 3\.20 or later and a C\/C\+\+ compiler .*npx hwcrc-build$/);
}

test('the C library is read from the running executable, without a child process', () => {
  assert.match(elfInterpreter('/proc/self/exe'), /\/ld-linux-x86-64\.so\.2$/);
  // A shared object names no interpreter; a file that is no ELF file is none.
  assert.strictEqual(elfInterpreter(prebuilt.x64Glibc), null);
  assert.strictEqual(elfInterpreter(path.join(root, 'package.json')), null);
  const report = inChild(folder(), `
    const before = new Set(process.moduleLoadList);
    require(${JSON.stringify(root)});
    report.loadedModules = process.moduleLoadList.filter((m) => !before.has(m));`, { HWCRC_BACKEND: undefined });
  assert.deepStrictEqual(report.loadedModules.filter((m) => /child_process|report/.test(m)), []);
});

test('the platform package for the C library this process runs on, with the module exports unchanged', () => {
  const platforms = {
    'linux-x64': { binary: prebuilt.x64Glibc },
    // A copy of the glibc build loads on this machine: the mapped file shows
    // that the musl package, not the glibc one, was chosen.
    'linux-x64-musl': { binary: prebuilt.x64Glibc },
    'linux-arm64': { binary: prebuilt.arm64Glibc },
  };
  const { top, platform } = packageWith({}, { platforms });
  assertLoaded(loadIn(top), platform('linux-x64'));
  assertLoaded(loadIn(top, { LIBC: 'glibc' }), platform('linux-x64'));
  // LIBC names the C library over what the executable says.
  assertLoaded(loadIn(top, { LIBC: 'musl' }), platform('linux-x64-musl'));
  // Only glibc and musl are names: anything else is not heard.
  assertLoaded(loadIn(top, { LIBC: 'uclibc' }), platform('linux-x64'));
});

test('a local build comes first, but only one for this architecture that is whole', () => {
  const whole = packageWith({ [LOCAL]: prebuilt.x64Glibc }, { platforms: glibc });
  assertLoaded(loadIn(whole.top), path.join(whole.pkg, LOCAL));

  // An arm64 build left in build/Release falls through to the platform package.
  let { top, platform } = packageWith({ [LOCAL]: prebuilt.arm64Glibc }, { platforms: glibc });
  assertLoaded(loadIn(top), platform('linux-x64'));

  // So does a truncated one (an interrupted copy or build), which would be
  // mapped and fault inside the loader: cut in the ELF header, in the program
  // headers, in the code, and in the section headers at the end.
  for (const size of [0, 3, 40, 100, 4096, x64Bytes.length >> 1, x64Bytes.length - 1]) {
    ({ top, platform } = packageWith({ [LOCAL]: x64Bytes.subarray(0, size) }, { platforms: glibc }));
    assertLoaded(loadIn(top), platform('linux-x64'));
  }
});

test('without a file that fits, one error lists every file tried and why each was refused', () => {
  const cases = [
    [{}, {}, /^not found \(the optional dependency @hwcrc\/linux-x64 is not installed\)$/, '@hwcrc/linux-x64/hwcrc.node'],
    [{}, { 'linux-x64': { version: '0.0.9', binary: prebuilt.x64Glibc } }, /^@hwcrc\/linux-x64 is version "0\.0\.9", not \d+\.\d+\.\d+, this package's version$/],
    [{}, { 'linux-x64': { binary: prebuilt.arm64Glibc } }, /^built for arm64, not x64$/],
    [{}, { 'linux-x64': { binary: x64Bytes.subarray(0, 20000) } }, /^truncated: its headers need \d+ bytes, the file has 20000$/],
    [{ [LOCAL]: Buffer.from('not an ELF file') }, { 'linux-x64': {} }, /^not found$/],
    [{}, { 'linux-x64': { binary: Buffer.from('not an ELF file') } }, /^not an ELF file$/],
  ];
  for (const [files, platforms, reason, shown] of cases) {
    const { top, pkg, platform } = packageWith(files, { platforms });
    const local = [path.join(pkg, LOCAL), files[LOCAL] ? /^not an ELF file$/ : /^not found$/];
    assertRefused(loadIn(top), 'glibc', [local, [shown ?? platform('linux-x64'), reason]]);
  }
});

test('a file that passes its header check but does not load is refused with the loader message, kept as the cause', () => {
  // A position-independent executable is a whole x64 ELF file of the same
  // type as a shared object, but the dynamic loader refuses to load it.
  const { top } = packageWith({}, { platforms: { 'linux-x64': { binary: '/bin/true' } } });
  const report = loadIn(top);
  assert.strictEqual(report.error.code, 'HWCRC_NO_BINARY');
  assert.match(report.error.tried[1].reason, /^does not load: /);
  assert.ok(report.error.cause);
});

test('HWCRC_BINARY names the one file to load, and nothing else is tried', () => {
  const elsewhere = folder();
  place(elsewhere, { 'chosen.node': prebuilt.x64Glibc, 'arm.node': prebuilt.arm64Glibc, 'plain.so': prebuilt.x64Glibc });
  const { top, pkg } = packageWith({ [LOCAL]: prebuilt.x64Glibc }, { platforms: glibc });
  assertLoaded(loadIn(top, { HWCRC_BINARY: path.join(elsewhere, 'chosen.node') }), path.join(elsewhere, 'chosen.node'));
  // Relative to the working directory, as a shell user means it.
  assertLoaded(loadIn(top, { HWCRC_BINARY: path.relative(top, path.join(pkg, LOCAL)) }), path.join(pkg, LOCAL));
  for (const [name, reason] of [['arm.node', /^built for arm64/], ['missing.node', /^not found$/],
    ['plain.so', /^not a \.node file$/]]) {
    assertRefused(loadIn(top, { HWCRC_BINARY: path.join(elsewhere, name) }), 'glibc', [[path.join(elsewhere, name), reason]]);
  }
});

test("another package's node-gyp-build and prebuilt binary neither steer nor are steered by the choice", () => {
  // A package of the usual kind: node-gyp-build picks its prebuilt binary,
  // by the C library it guesses (glibc here, as LIBC is unset and this is
  // not Alpine). Its two files are copies of the module, so both load.
  const { top, platform } = packageWith({}, { platforms: { 'linux-x64-musl': { binary: prebuilt.x64Glibc } } });
  const other = path.join(top, 'node_modules', 'other-addon');
  fs.cpSync(path.join(root, 'node_modules', 'node-gyp-build'), path.join(top, 'node_modules', 'node-gyp-build'), { recursive: true });
  place(other, {
    'package.json': Buffer.from(JSON.stringify({ name: 'other-addon', main: 'index.js' })),
    'index.js': Buffer.from("module.exports = require('node-gyp-build')(__dirname);"),
    'prebuilds/linux-x64/other-addon.napi.glibc.node': prebuilt.x64Glibc,
    'prebuilds/linux-x64/other-addon.napi.musl.node': prebuilt.x64Glibc,
  });
  const otherChoice = path.join(other, 'prebuilds/linux-x64/other-addon.napi.glibc.node');
  const ours = platform('linux-x64-musl');
  const code = (first) => `
    process.env.LIBC = 'musl';
    const other = () => require(${JSON.stringify(other)});
    const pick = () => require(path.join(${JSON.stringify(top)}, 'node_modules', 'node-gyp-build')).path(${JSON.stringify(other)});
    ${first === 'other' ? "delete process.env.LIBC; other(); process.env.LIBC = 'musl'; load();" : 'load(); delete process.env.LIBC; other();'}
    report.otherPick = pick();
    report.ours = load().crc32('123456789');`;
  for (const first of ['other', 'hwcrc']) {
    const report = inChild(top, code(first));
    assert.strictEqual(report.error, undefined, report.error?.message);
    assert.deepStrictEqual([...report.loaded].sort(), [otherChoice, ours].sort(), `${first} first`);
    assert.strictEqual(report.otherPick, otherChoice);
    assert.strictEqual(report.ours, CHECK[0]);
  }
});
