'use strict';
// What the loader and the WebAssembly backend do with files that are not
// what they should be: another Node-API addon, a FIFO, an endless device, a
// directory or an oversized file where a binary or a wasm/ file belongs, and
// a damaged integrity record; and the one warning that says the package fell
// back to WebAssembly where a native binary was to be had.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, prebuilt, folder, packageWith, loadIn, CHECK } = require('./fixture.js');

const LOCAL = 'build/Release/hwcrc.node';
const glibc = { 'linux-x64': { binary: prebuilt.x64Glibc } };

// A Node-API addon that is not this package's: `hello` only, or crc32 and
// crc32c that are numbers.
function otherAddon(name, body) {
  const dir = folder();
  const source = path.join(dir, `${name}.c`);
  fs.writeFileSync(source, `#include <node_api.h>
static void set(napi_env env, napi_value exports, const char *key) {
  napi_value value;
  napi_create_uint32(env, 1, &value);
  napi_set_named_property(env, exports, key, value);
}
NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  ${body}
  return exports;
}
`);
  const out = path.join(dir, `${name}.node`);
  const include = require('node-api-headers').include_dir;
  const built = spawnSync('cc', ['-shared', '-fPIC', '-O1', `-I${include}`, source, '-o', out], { encoding: 'utf8' });
  if (built.error) throw new Error(`cc is missing (scripts/setup-system.sh installs it): ${built.error.message}`);
  assert.strictEqual(built.status, 0, built.stderr);
  return out;
}

test("a Node-API addon that is not this package's binary is refused, and the search goes on", () => {
  const addons = [
    otherAddon('hello', 'set(env, exports, "hello");'),
    otherAddon('numbers', 'set(env, exports, "crc32"); set(env, exports, "crc32c");'),
  ];
  const reason = "not this package's binary: it does not export crc32 and crc32c as functions";
  for (const addon of addons) {
    const { top, platform } = packageWith({ [LOCAL]: addon }, { platforms: glibc });
    const report = loadIn(top);
    assert.deepStrictEqual(report.check, CHECK);
    assert.ok(report.loaded.includes(platform('linux-x64')), report.loaded.join());

    const named = loadIn(top, { HWCRC_BINARY: addon });
    assert.strictEqual(named.error.code, 'HWCRC_NO_BINARY');
    assert.deepStrictEqual(named.error.tried, [{ file: addon, reason }]);
  }
});

// Things that are not regular files of a sane size, each made at a path,
// with the reason it is refused for. `limit` is the size past which a file
// is refused where it stands.
function oddFiles(limit) {
  return [
    ['a FIFO, not a regular file', (at) => assert.strictEqual(spawnSync('mkfifo', [at]).status, 0, 'mkfifo failed')],
    ['a character device, not a regular file', (at) => fs.symlinkSync('/dev/zero', at)],
    ['a directory, not a regular file', (at) => fs.mkdirSync(at)],
    // Sparse: the size without the disk.
    [`larger than ${limit} bytes`, (at) => {
      fs.closeSync(fs.openSync(at, 'w'));
      fs.truncateSync(at, limit + 1);
    }],
  ];
}

test('a FIFO, a device, a directory or an oversized file as the binary is refused at once, never read', () => {
  for (const [reason, make] of oddFiles(64 * 1024 * 1024)) {
    // Named by HWCRC_BINARY: the only file tried.
    const file = path.join(folder(), 'hwcrc.node');
    make(file);
    const { top, pkg, platform } = packageWith({}, { platforms: glibc, wasm: true });
    const named = loadIn(top, { HWCRC_BINARY: file });
    assert.deepStrictEqual(named.error?.tried, [{ file, reason }], file);
    // And, through the fallback, said in the warning.
    const fallback = loadIn(top, { HWCRC_BACKEND: undefined, HWCRC_BINARY: file });
    assert.strictEqual(fallback.backend, 'wasm');
    assert.ok(fallback.warnings[0]?.message.includes(`  ${file}: ${reason}`), JSON.stringify(fallback.warnings));

    // In place of a local build: refused, and the platform package loads.
    fs.mkdirSync(path.join(pkg, 'build', 'Release'), { recursive: true });
    make(path.join(pkg, LOCAL));
    assert.deepStrictEqual(loadIn(top).loaded, [platform('linux-x64')], reason);
  }
});

test('a FIFO, a device, a directory or an oversized file in place of a wasm/ file is HWCRC_NO_WASM, at once', () => {
  const limits = { 'hwcrc.simd.wasm': 16 * 1024 * 1024, 'integrity.json': 64 * 1024 };
  for (const [name, limit] of Object.entries(limits)) {
    for (const [reason, make] of oddFiles(limit)) {
      const { top, pkg } = packageWith({}, { wasm: true });
      const target = path.join(pkg, 'wasm', name);
      fs.rmSync(target);
      make(target);
      // The SIMD build is the one this machine takes.
      for (const env of [{ HWCRC_BACKEND: 'wasm' }, { HWCRC_BACKEND: undefined }]) {
        const report = loadIn(top, env);
        assert.strictEqual(report.error?.code, 'HWCRC_NO_WASM', `${name}: ${reason}`);
        assert.ok(report.error.message.includes(`${target}: ${reason}`), report.error.message);
      }
    }
  }
});

test('an integrity record that holds null, garbage or no digest is HWCRC_NO_WASM, not a TypeError', () => {
  const cases = [
    ['null', /records no SHA-256 for hwcrc\.simd\.wasm/],
    ['[]', /records no SHA-256/],
    ['"sha256-x"', /records no SHA-256/],
    ['{ "hwcrc.simd.wasm": 7 }', /records no SHA-256/],
    ['{{ garbage', /is not valid JSON/],
    ['', /is not valid JSON/],
  ];
  for (const [text, message] of cases) {
    const { top } = packageWith({ 'wasm/integrity.json': Buffer.from(text) }, { wasm: true });
    for (const env of [{ HWCRC_BACKEND: 'wasm' }, { HWCRC_BACKEND: undefined }]) {
      const report = loadIn(top, env);
      assert.strictEqual(report.error?.code, 'HWCRC_NO_WASM', text);
      assert.match(report.error.message, message, text);
    }
  }
  // A digest inherited from a polluted Object.prototype is no record.
  const { top } = packageWith({ 'wasm/integrity.json': Buffer.from('{}') }, { wasm: true });
  const simd = fs.readFileSync(path.join(root, 'wasm', 'integrity.json'), 'utf8');
  const polluted = require('./fixture.js').inChild(top, `
    Object.prototype['hwcrc.simd.wasm'] = ${JSON.stringify(JSON.parse(simd)['hwcrc.simd.wasm'])};
    load();`, { HWCRC_BACKEND: 'wasm' });
  assert.strictEqual(polluted.error?.code, 'HWCRC_NO_WASM');
});

test('a fallback to WebAssembly where a binary was expected is one HWCRC_FALLBACK warning naming each file and reason', () => {
  const auto = { HWCRC_BACKEND: undefined };
  const cases = [
    ['no platform package installed', {}, /@hwcrc\/linux-x64\/hwcrc\.node: not found \(the optional dependency/],
    ['a platform package of another version', { 'linux-x64': { version: '0.0.1', binary: prebuilt.x64Glibc } },
      /hwcrc\.node: @hwcrc\/linux-x64 is version "0\.0\.1", not /],
    ['a truncated binary', { 'linux-x64': { binary: fs.readFileSync(prebuilt.x64Glibc).subarray(0, 5000) } },
      /hwcrc\.node: truncated: its headers need \d+ bytes, the file has 5000/],
    ['a binary for another machine', { 'linux-x64': { binary: prebuilt.arm64Glibc } }, /hwcrc\.node: built for arm64, not x64/],
  ];
  for (const [label, platforms, reason] of cases) {
    const { top, pkg } = packageWith({}, { platforms, wasm: true });
    const report = loadIn(top, auto);
    assert.strictEqual(report.error, undefined, `${label}: ${report.error?.message}`);
    assert.strictEqual(report.backend, 'wasm', label);
    assert.deepStrictEqual(report.check, CHECK, label);
    assert.strictEqual(report.warnings.length, 1, `${label}: ${JSON.stringify(report.warnings)}`);
    const [warning] = report.warnings;
    assert.strictEqual(warning.code, 'HWCRC_FALLBACK', label);
    assert.match(warning.message, /^hwcrc: no native binary loaded, so the WebAssembly backend runs/, label);
    assert.ok(warning.message.includes(`\n  ${path.join(pkg, LOCAL)}: not found\n`), label);
    assert.match(warning.message, reason, label);
    // Once, on the first require: the choice is kept.
    const twice = require('./fixture.js').inChild(top, 'load(); load(); load().crc32("x");', auto);
    assert.strictEqual(twice.warnings.length, 1, label);
    // Asked for WebAssembly, nothing to warn of.
    assert.deepStrictEqual(loadIn(top, { HWCRC_BACKEND: 'wasm' }).warnings, [], label);
  }

  // A binary that loads, no warning.
  const { top } = packageWith({}, { platforms: glibc, wasm: true });
  const good = loadIn(top, auto);
  assert.strictEqual(good.backend, 'native');
  assert.deepStrictEqual(good.warnings, []);

  // Where no binary is prebuilt for the platform (here, a process that says
  // it runs on riscv64), the fallback is the plan, not a fault.
  const riscv = require('./fixture.js').inChild(top, `
    Object.defineProperty(process, 'arch', { value: 'riscv64' });
    report.check = load().crc32('123456789');`, auto);
  assert.strictEqual(riscv.error, undefined, riscv.error?.message);
  assert.strictEqual(riscv.check, CHECK[0]);
  assert.deepStrictEqual(riscv.warnings, []);
});
