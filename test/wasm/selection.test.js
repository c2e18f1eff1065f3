'use strict';
// Which backend the package entry gives, and how a missing or damaged
// WebAssembly build fails: in throw-away copies of the package's JavaScript
// and wasm/ (without build/ or prebuilds/, so no native binary fits there),
// each loaded by a fresh Node.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { createBackend } = require('../../lib/backend/wasm-core.js');

const root = path.resolve(__dirname, '../..');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-selection-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
let copies = 0;

// A package folder with the entry, lib/ and wasm/, changed by `alter`.
function packageCopy(alter = () => {}) {
  const top = path.join(scratch, String(copies++));
  const pkg = path.join(top, 'node_modules', 'hwcrc');
  fs.mkdirSync(pkg, { recursive: true });
  for (const entry of ['index.js', 'package.json', 'lib', 'wasm']) {
    fs.cpSync(path.join(root, entry), path.join(pkg, entry), { recursive: true });
  }
  for (const dependency of Object.keys(require(path.join(root, 'package.json')).dependencies ?? {})) {
    fs.symlinkSync(path.join(root, 'node_modules', dependency), path.join(top, 'node_modules', dependency));
  }
  alter(pkg);
  return top;
}

// What require('hwcrc') gives in `cwd` under the environment `env`.
function load(cwd, env = {}, nodeFlags = []) {
  const probe = `
    let report;
    try {
      const m = require('hwcrc');
      report = { keys: Object.keys(m), check: [m.crc32('123456789'), m.crc32c('123456789')], backend: require('hwcrc/backend') };
    } catch (e) {
      report = { error: { plain: e.constructor === Error, code: e.code, message: e.message } };
    }
    console.log(JSON.stringify(report));`;
  const childEnv = { ...process.env, ...env };
  if (env.HWCRC_BACKEND === undefined) delete childEnv.HWCRC_BACKEND;
  const r = spawnSync(process.execPath, [...nodeFlags, '-e', probe], { cwd, env: childEnv, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

const WORKING = { keys: ['crc32', 'crc32c'], check: [0xcbf43926, 0xe3069283] };

test('where no native binary fits, the entry falls back to WebAssembly without an error', () => {
  const top = packageCopy();
  for (const env of [{}, { HWCRC_BACKEND: '' }, { HWCRC_BACKEND: 'wasm' }]) {
    const { backend, ...rest } = load(top, env);
    assert.deepEqual(rest, WORKING, JSON.stringify(env));
    assert.equal(backend.name, 'wasm');
  }
});

test('HWCRC_BACKEND=native demands the native module, and an unknown value is refused', () => {
  const top = packageCopy();
  const { error } = load(top, { HWCRC_BACKEND: 'native' });
  assert.equal(error.code, 'HWCRC_NO_BINARY');
  assert.match(error.message, /no native binary for platform/);
  const bad = load(top, { HWCRC_BACKEND: 'WASM' }).error;
  assert.deepEqual(bad, {
    plain: true,
    code: 'HWCRC_BAD_BACKEND',
    message: 'hwcrc: HWCRC_BACKEND must be "native" or "wasm", or unset; it is "WASM"',
  });
});

test('with a native binary, the entry takes it unless told otherwise', () => {
  const built = path.join(root, 'build/Release/hwcrc.node');
  assert.ok(fs.existsSync(built), 'build/Release/hwcrc.node is missing: npm run build');
  const top = packageCopy((pkg) => {
    fs.mkdirSync(path.join(pkg, 'build/Release'), { recursive: true });
    fs.copyFileSync(built, path.join(pkg, 'build/Release/hwcrc.node'));
  });
  assert.deepEqual(load(top).backend, { name: 'native', simd: false });
  assert.equal(load(top, { HWCRC_BACKEND: 'wasm' }).backend.name, 'wasm');
});

test('a missing or damaged WebAssembly build is one Error with a code, never a checksum', () => {
  const cases = [
    ['no wasm/ folder', (pkg) => fs.rmSync(path.join(pkg, 'wasm'), { recursive: true }), /missing or unreadable/],
    ['no integrity record', (pkg) => fs.rmSync(path.join(pkg, 'wasm/integrity.json')), /missing or unreadable/],
    [
      'one byte changed',
      (pkg) => {
        for (const file of ['hwcrc.wasm', 'hwcrc.simd.wasm']) {
          const bytes = fs.readFileSync(path.join(pkg, 'wasm', file));
          bytes[bytes.length - 300] ^= 0x10;
          fs.writeFileSync(path.join(pkg, 'wasm', file), bytes);
        }
      },
      /is damaged/,
    ],
    [
      'cut short',
      (pkg) => ['hwcrc.wasm', 'hwcrc.simd.wasm'].forEach((f) => fs.truncateSync(path.join(pkg, 'wasm', f), 1000)),
      /is damaged/,
    ],
  ];
  for (const [label, alter, message] of cases) {
    const top = packageCopy(alter);
    for (const env of [{ HWCRC_BACKEND: 'wasm' }, {}]) {
      const report = load(top, env);
      assert.ok(report.error, `${label}: loaded`);
      assert.equal(report.error.code, 'HWCRC_NO_WASM', label);
      assert.equal(report.error.plain, true, label);
      assert.match(report.error.message, message, label);
    }
    // With no backend to fall back from, the message says so.
    assert.match(load(top).error.message, /there is no native module to use instead/, label);
  }
});

test('an instance that is not the expected build, or computes wrongly, is refused', () => {
  const memory = new WebAssembly.Memory({ initial: 2 });
  const good = {
    memory,
    scratch: () => 1024,
    scratch_size: () => 65536,
    crc32_update: () => 0xcbf43926,
    crc32c_update: () => 0xe3069283,
  };
  const cases = [
    ['no update function', { ...good, crc32c_update: undefined }, /no crc32c_update function/],
    ['no memory', { ...good, memory: undefined }, /exports no memory/],
    ['scratch outside memory', { ...good, scratch: () => 100000 }, /outside its memory/],
    ['right check values only', good, /gives wrong checksums/],
  ];
  for (const [label, exports, message] of cases) {
    assert.throws(() => createBackend(exports), (e) => e.code === 'HWCRC_NO_WASM' && message.test(e.message), label);
  }
});

test('without WebAssembly (node --jitless) the error says so, and advises no rebuild', () => {
  const top = packageCopy();
  const plainly = { plain: true, code: 'HWCRC_NO_WEBASSEMBLY', message: 'hwcrc: WebAssembly is not available in this runtime' };
  assert.deepEqual(load(top, { HWCRC_BACKEND: 'wasm' }, ['--jitless']).error, plainly);
  // No native binary either: both causes, and still no rebuild.
  const { error } = load(top, {}, ['--jitless']);
  assert.equal(error.code, 'HWCRC_NO_WEBASSEMBLY');
  assert.ok(error.message.startsWith(`${plainly.message} (and there is no native module to use instead: `), error.message);
  assert.doesNotMatch(error.message, /build-wasm/);
});
