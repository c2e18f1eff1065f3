'use strict';
// The package entry's choice of binary, in throw-away package folders with a
// stand-in for detect-libc, so each C library can be claimed on this machine.
// Needs the prebuilt binaries (npm run prebuilds).
//   node --test test/arm/loader.test.js
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
// The choice of native binary is what is checked here: no falling back.
process.env.HWCRC_BACKEND = 'native';
const prebuilt = {
  x64Glibc: path.join(root, 'prebuilds/linux-x64/hwcrc.napi.glibc.node'),
  arm64Glibc: path.join(root, 'prebuilds/linux-arm64/hwcrc.napi.glibc.node'),
};
for (const file of Object.values(prebuilt)) {
  if (!fs.existsSync(file)) throw new Error(`${file} is missing: run npm run prebuilds first`);
}
if (process.platform !== 'linux' || process.arch !== 'x64') throw new Error('these cases are written for linux-x64');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-loader-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
let folders = 0;

// A package folder holding the real index.js and its real dependencies but
// for detect-libc, whose stand-in's familySync() gives `family`, and the
// given binaries (relative path -> file to copy).
function packageWith(family, binaries) {
  const top = path.join(scratch, String(folders++));
  const pkg = path.join(top, 'node_modules', 'hwcrc');
  const fake = path.join(top, 'node_modules', 'detect-libc');
  fs.mkdirSync(pkg, { recursive: true });
  fs.mkdirSync(fake, { recursive: true });
  const dependencies = Object.keys(require(path.join(root, 'package.json')).dependencies ?? {});
  for (const name of dependencies.filter((d) => d !== 'detect-libc')) {
    fs.cpSync(path.join(root, 'node_modules', name), path.join(top, 'node_modules', name), { recursive: true });
  }
  fs.copyFileSync(path.join(root, 'index.js'), path.join(pkg, 'index.js'));
  fs.cpSync(path.join(root, 'lib'), path.join(pkg, 'lib'), { recursive: true });
  fs.writeFileSync(path.join(pkg, 'package.json'), JSON.stringify({ name: 'hwcrc', main: 'index.js' }));
  fs.writeFileSync(
    path.join(fake, 'index.js'),
    `module.exports = { GLIBC: 'glibc', MUSL: 'musl', familySync: () => ${JSON.stringify(family)} };`,
  );
  for (const [relative, from] of Object.entries(binaries)) {
    fs.mkdirSync(path.dirname(path.join(pkg, relative)), { recursive: true });
    fs.copyFileSync(from, path.join(pkg, relative));
  }
  return path.join(pkg, 'index.js');
}

function refusal(entry) {
  try {
    require(entry);
  } catch (error) {
    return error;
  }
  assert.fail(`${entry} loaded`);
}

test('glibc gets the glibc binary of its platform and architecture, with the module exports unchanged', () => {
  const entry = packageWith('glibc', {
    'prebuilds/linux-x64/hwcrc.napi.glibc.node': prebuilt.x64Glibc,
    'prebuilds/linux-arm64/hwcrc.napi.glibc.node': prebuilt.arm64Glibc,
  });
  const exports = require(entry);
  assert.deepStrictEqual(Object.keys(exports), ['crc32', 'crc32c']);
  assert.strictEqual(exports.crc32('123456789'), 0xcbf43926);
});

test('musl gets the musl binary, even where a glibc one would load', () => {
  // A file that is not a loadable module stands in for the musl binary: the
  // refusal shows that it, and not the working glibc one, was chosen.
  const notAModule = path.join(scratch, 'not-a-module.node');
  fs.writeFileSync(notAModule, 'not an ELF file');
  const entry = packageWith('musl', {
    'prebuilds/linux-x64/hwcrc.napi.glibc.node': prebuilt.x64Glibc,
    'prebuilds/linux-x64/hwcrc.napi.musl.node': notAModule,
  });
  const error = refusal(entry);
  assert.strictEqual(error.code, 'HWCRC_NO_BINARY');
  assert.match(error.message, /for platform linux, architecture x64, C library musl does not load here/);
  assert.match(error.message, /hwcrc\.napi\.musl\.node/);
  assert.ok(error.cause, 'the loader error is kept as the cause');
});

test('a missing binary names what was looked for and how to build from source', () => {
  const cases = [
    ['musl', { 'prebuilds/linux-x64/hwcrc.napi.glibc.node': prebuilt.x64Glibc }, /C library musl/],
    ['glibc', { 'prebuilds/linux-arm64/hwcrc.napi.glibc.node': prebuilt.arm64Glibc }, /C library glibc/],
    ['glibc', {}, /C library glibc/],
  ];
  for (const [family, binaries, libc] of cases) {
    const error = refusal(packageWith(family, binaries));
    assert.strictEqual(error.code, 'HWCRC_NO_BINARY');
    assert.match(error.message, /^hwcrc: no native binary for platform linux, architecture x64, /);
    assert.match(error.message, libc);
    assert.match(error.message, /HWCRC_BUILD_FROM_SOURCE=1 npm rebuild hwcrc/);
  }
});

test('a binary for another architecture in the right place is refused, not loaded', () => {
  const error = refusal(packageWith('glibc', { 'prebuilds/linux-x64/hwcrc.napi.glibc.node': prebuilt.arm64Glibc }));
  assert.strictEqual(error.code, 'HWCRC_NO_BINARY');
  assert.match(error.message, /C library glibc does not load here/);
});

test('a local build comes before the prebuilt binaries', () => {
  const entry = packageWith('musl', { 'build/Release/hwcrc.node': prebuilt.x64Glibc });
  assert.deepStrictEqual(Object.keys(require(entry)), ['crc32', 'crc32c']);
});

test('a C library that cannot be told takes no prebuilt binary, only a local build', () => {
  const binaries = {
    'prebuilds/linux-x64/hwcrc.napi.glibc.node': prebuilt.x64Glibc,
    'prebuilds/linux-x64/hwcrc.napi.musl.node': prebuilt.x64Glibc,
  };
  const error = refusal(packageWith(null, binaries));
  assert.strictEqual(error.code, 'HWCRC_NO_BINARY');
  assert.match(error.message, /cannot tell this Linux system's C library/);
  assert.match(error.message, /HWCRC_BUILD_FROM_SOURCE=1 npm rebuild hwcrc/);

  const local = packageWith(null, { ...binaries, 'build/Release/hwcrc.node': prebuilt.x64Glibc });
  assert.deepStrictEqual(Object.keys(require(local)), ['crc32', 'crc32c']);
});
