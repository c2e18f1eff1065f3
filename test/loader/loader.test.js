'use strict';
// The package entry's choice of binary, in throw-away package folders with a
// stand-in for detect-libc, so each C library can be claimed on this machine.
// Needs the prebuilt binaries (npm run prebuilds).
//   node --test test/loader/
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { root, prebuilt, folder, place, packageWith, inChild, loadIn, CHECK } = require('./fixture.js');

const X64_GLIBC = 'prebuilds/linux-x64/hwcrc.napi.glibc.node';
const X64_MUSL = 'prebuilds/linux-x64/hwcrc.napi.musl.node';
const LOCAL = 'build/Release/hwcrc.node';
const x64Bytes = fs.readFileSync(prebuilt.x64Glibc);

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
  assert.match(rest.at(-1), /CMake 3\.20 or later and a C\/C\+\+ compiler .*HWCRC_BUILD_FROM_SOURCE=1 npm rebuild hwcrc$/);
}

test('each C library gets its own prebuilt binary of this architecture, with the module exports unchanged', () => {
  const binaries = {
    [X64_GLIBC]: prebuilt.x64Glibc,
    // A copy of the glibc build loads on this machine: the require cache
    // shows that the musl file, not the glibc one, was chosen.
    [X64_MUSL]: prebuilt.x64Glibc,
    'prebuilds/linux-arm64/hwcrc.napi.glibc.node': prebuilt.arm64Glibc,
  };
  for (const family of ['glibc', 'musl']) {
    const { top, pkg } = packageWith(family, binaries);
    assertLoaded(loadIn(top), path.join(pkg, family === 'glibc' ? X64_GLIBC : X64_MUSL));
  }
  // LIBC names the C library over what detection says.
  const { top, pkg } = packageWith('glibc', binaries);
  assertLoaded(loadIn(top, { LIBC: 'musl' }), path.join(pkg, X64_MUSL));
});

test('a local build comes first, but only one for this architecture that is whole', () => {
  let { top, pkg } = packageWith('musl', { [LOCAL]: prebuilt.x64Glibc, [X64_MUSL]: prebuilt.x64Glibc });
  assertLoaded(loadIn(top), path.join(pkg, LOCAL));

  // An arm64 build left in build/Release falls through to the prebuilt binary.
  ({ top, pkg } = packageWith('glibc', { [LOCAL]: prebuilt.arm64Glibc, [X64_GLIBC]: prebuilt.x64Glibc }));
  assertLoaded(loadIn(top), path.join(pkg, X64_GLIBC));

  // So does a truncated one (an interrupted copy or build), which would be
  // mapped and fault inside require: cut in the ELF header, in the program
  // headers, in the code, and in the section headers at the end.
  for (const size of [0, 3, 40, 100, 4096, x64Bytes.length >> 1, x64Bytes.length - 1]) {
    ({ top, pkg } = packageWith('glibc', { [LOCAL]: x64Bytes.subarray(0, size), [X64_GLIBC]: prebuilt.x64Glibc }));
    assertLoaded(loadIn(top), path.join(pkg, X64_GLIBC));
  }
});

test('without a file that fits, one error lists every file tried and why each was refused', () => {
  const cases = [
    ['musl', { [X64_GLIBC]: prebuilt.x64Glibc }, [[LOCAL, /^not found$/], [X64_MUSL, /^not found$/]]],
    ['glibc', { [LOCAL]: prebuilt.arm64Glibc, [X64_GLIBC]: prebuilt.arm64Glibc },
      [[LOCAL, /^built for arm64, not x64$/], [X64_GLIBC, /^built for arm64, not x64$/]]],
    ['glibc', { [LOCAL]: Buffer.from('not an ELF file'), [X64_GLIBC]: x64Bytes.subarray(0, 20000) },
      [[LOCAL, /^not an ELF file$/], [X64_GLIBC, new RegExp(`^truncated: its headers need \\d+ bytes, the file has 20000$`)]]],
    ['glibc', { [X64_GLIBC + '/inner']: Buffer.from('') }, [[LOCAL, /^not found$/], [X64_GLIBC, /^not a file$/]]],
  ];
  for (const [family, binaries, tried] of cases) {
    const { top, pkg } = packageWith(family, binaries);
    assertRefused(loadIn(top), family, tried.map(([file, reason]) => [path.join(pkg, file), reason]));
  }
});

test('a file that passes its header check but does not load is refused with the loader message, kept as the cause', () => {
  // A position-independent executable is a whole x64 ELF file of the same
  // type as a shared object, but the dynamic loader refuses to load it.
  const { top } = packageWith('glibc', { [X64_GLIBC]: '/bin/true' });
  const report = loadIn(top);
  assert.strictEqual(report.error.code, 'HWCRC_NO_BINARY');
  assert.match(report.error.tried[1].reason, /^does not load: /);
  assert.ok(report.error.cause);
});

test('a C library that cannot be told takes no prebuilt binary, only a local build', () => {
  const binaries = { [X64_GLIBC]: prebuilt.x64Glibc, [X64_MUSL]: prebuilt.x64Glibc };
  const report = loadIn(packageWith(null, binaries).top);
  assert.strictEqual(report.error.code, 'HWCRC_NO_BINARY');
  assert.match(report.error.message, /C library unknown\. Tried:\n {2}\S+build\/Release\/hwcrc\.node: not found\n/);
  assert.match(report.error.message, /cannot be told, so no prebuilt binary fits; LIBC=glibc or LIBC=musl names it/);

  const { top, pkg } = packageWith(null, { ...binaries, [LOCAL]: prebuilt.x64Glibc });
  assertLoaded(loadIn(top), path.join(pkg, LOCAL));
});

test('HWCRC_BINARY names the one file to load, and nothing else is tried', () => {
  const elsewhere = folder();
  place(elsewhere, { 'chosen.node': prebuilt.x64Glibc, 'arm.node': prebuilt.arm64Glibc, 'plain.so': prebuilt.x64Glibc });
  const { top, pkg } = packageWith('glibc', { [LOCAL]: prebuilt.x64Glibc, [X64_GLIBC]: prebuilt.x64Glibc });
  assertLoaded(loadIn(top, { HWCRC_BINARY: path.join(elsewhere, 'chosen.node') }), path.join(elsewhere, 'chosen.node'));
  // Relative to the working directory, as a shell user means it.
  assertLoaded(loadIn(top, { HWCRC_BINARY: path.relative(top, path.join(pkg, X64_GLIBC)) }), path.join(pkg, X64_GLIBC));
  for (const [name, reason] of [['arm.node', /^built for arm64/], ['missing.node', /^not found$/],
    ['plain.so', /^not a \.node file$/]]) {
    assertRefused(loadIn(top, { HWCRC_BINARY: path.join(elsewhere, name) }), 'glibc', [[path.join(elsewhere, name), reason]]);
  }
});

test("another package's node-gyp-build and prebuilt binary neither steer nor are steered by the choice", () => {
  // A package of the usual kind: node-gyp-build picks its prebuilt binary,
  // by the C library it guesses (glibc here, as LIBC is unset and this is
  // not Alpine). Its two files are copies of the module, so both load.
  const { top, pkg } = packageWith('musl', { [X64_MUSL]: prebuilt.x64Glibc });
  const other = path.join(top, 'node_modules', 'other-addon');
  fs.cpSync(path.join(root, 'node_modules', 'node-gyp-build'), path.join(top, 'node_modules', 'node-gyp-build'), { recursive: true });
  place(other, {
    'package.json': Buffer.from(JSON.stringify({ name: 'other-addon', main: 'index.js' })),
    'index.js': Buffer.from("module.exports = require('node-gyp-build')(__dirname);"),
    'prebuilds/linux-x64/other-addon.napi.glibc.node': prebuilt.x64Glibc,
    'prebuilds/linux-x64/other-addon.napi.musl.node': prebuilt.x64Glibc,
  });
  const otherChoice = path.join(other, 'prebuilds/linux-x64/other-addon.napi.glibc.node');
  const ours = path.join(pkg, X64_MUSL);
  const code = (first) => `
    const other = () => require(${JSON.stringify(other)});
    const pick = () => require(path.join(${JSON.stringify(top)}, 'node_modules', 'node-gyp-build')).path(${JSON.stringify(other)});
    ${first === 'other' ? 'other(); load();' : 'load(); other();'}
    report.otherPick = pick();
    report.libcVariable = process.env.LIBC ?? null;
    report.ours = load().crc32('123456789');`;
  for (const first of ['other', 'hwcrc']) {
    const report = inChild(top, code(first));
    assert.strictEqual(report.error, undefined, report.error?.message);
    assert.deepStrictEqual([...report.loaded].sort(), [otherChoice, ours].sort(), `${first} first`);
    assert.strictEqual(report.otherPick, otherChoice);
    assert.strictEqual(report.libcVariable, null);
    assert.strictEqual(report.ours, CHECK[0]);
  }
});
