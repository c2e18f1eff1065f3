'use strict';
// The C library where the running executable cannot tell it, and Node.js is
// started in each such way: through its dynamic loader
// (`ld-linux-x86-64.so.2 node app.js`, where /proc/self/exe is the loader),
// under the permission model with reads limited to the app, and from an
// executable that may be run but not read. Each must still load the
// installed platform package, with no extra permission; where it installs
// one that cannot be used, the HWCRC_FALLBACK warning says which and why.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { prebuilt, scratch, folder, packageWith, loadIn, CHECK } = require('./fixture.js');

const LOADER = '/lib64/ld-linux-x86-64.so.2';
const major = Number(process.versions.node.split('.')[0]);

// An executable copy of this Node.js that its user may run but not read:
// root reads anything, so as root the copy is run as nobody.
function unreadableNode() {
  const dir = folder();
  const copy = path.join(dir, 'node');
  fs.copyFileSync(process.execPath, copy);
  if (process.getuid() !== 0) {
    fs.chmodSync(copy, 0o111);
    return [copy];
  }
  fs.chmodSync(copy, 0o711);
  // nobody walks into the throw-away projects.
  for (let at = dir; at.startsWith(scratch); at = path.dirname(at)) fs.chmodSync(at, 0o755);
  fs.chmodSync(scratch, 0o755);
  return ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups', '--', copy];
}

// Each way of starting Node.js, as the command for a project in TOP.
const STARTS = {
  'through its dynamic loader': () => [LOADER, process.execPath],
  'under the permission model, reading only the app': (top) => [process.execPath,
    major >= 22 ? '--permission' : '--experimental-permission', '--allow-addons', `--allow-fs-read=${top}`,
    // The test's own record of the mapped files.
    '--allow-fs-read=/proc/self/maps'],
  'from an executable that cannot be read': unreadableNode,
};

const auto = { HWCRC_BACKEND: undefined };

test('started in each way, Node.js still loads the platform package installed for its C library', () => {
  for (const [start, command] of Object.entries(STARTS)) {
    // The only Linux x64 package installed; then both, as Yarn 1 installs
    // them, where the process report says glibc (the musl one is a copy of
    // the glibc build, which would load: the mapped file tells).
    for (const platforms of [
      { 'linux-x64': { binary: prebuilt.x64Glibc } },
      { 'linux-x64': { binary: prebuilt.x64Glibc }, 'linux-x64-musl': { binary: prebuilt.x64Glibc } },
    ]) {
      const label = `${start}, ${Object.keys(platforms).join(' and ')} installed`;
      const { top, platform } = packageWith({}, { platforms, wasm: true });
      const options = { command: command(top) };
      const report = loadIn(top, auto, options);
      assert.strictEqual(report.error, undefined, `${label}: ${report.error?.message}\n${report.stderr}`);
      assert.strictEqual(report.backend, 'native', `${label}: ${JSON.stringify(report.warnings)}`);
      assert.deepStrictEqual(report.check, CHECK, label);
      assert.deepStrictEqual(report.loaded, [platform('linux-x64')], label);
      assert.deepStrictEqual(report.warnings.filter((w) => w.code === 'HWCRC_FALLBACK'), [], label);
    }
  }
});

test('a platform package that is installed but cannot be used is named in the fallback warning, with why', () => {
  for (const [start, command] of Object.entries(STARTS)) {
    // The only package installed is the musl one: tried, and the dynamic
    // loader refuses it; none installed: the report's glibc names the
    // package that is missing.
    // Through the dynamic loader the executable's name tells glibc, so the
    // musl package is not tried at all.
    const musl = start === 'through its dynamic loader' ? /^installed, but built for musl, and this process runs on glibc$/
      : /^does not load: .*\(tried as the only Linux x64 package installed, as its executable \(\/proc\/self\/exe\) cannot be read \(/;
    const cases = [
      [{ 'linux-x64-musl': { binary: prebuilt.x64Musl } }, 'linux-x64-musl', musl],
      [{}, null, /^not found \(the optional dependency @hwcrc\/linux-x64 is not installed\)$/],
    ];
    for (const [platforms, name, reason] of cases) {
      const label = `${start}, ${name ?? 'no package'} installed`;
      const { top, platform } = packageWith({}, { platforms, wasm: true });
      const report = loadIn(top, auto, { command: command(top) });
      assert.strictEqual(report.error, undefined, `${label}: ${report.error?.message}\n${report.stderr}`);
      assert.strictEqual(report.backend, 'wasm', label);
      assert.deepStrictEqual(report.check, CHECK, label);
      const fallback = report.warnings.filter((w) => w.code === 'HWCRC_FALLBACK');
      assert.strictEqual(fallback.length, 1, `${label}: ${JSON.stringify(report.warnings)}`);
      const line = fallback[0].message.split('\n').find((l) => l.startsWith(`  ${name ? platform(name) : '@hwcrc/linux-x64/hwcrc.node'}: `));
      assert.ok(line, `${label}: ${fallback[0].message}`);
      assert.match(line.slice(line.indexOf(': ') + 2), reason, label);
    }
  }
});

test('a platform package for the other C library is named in the warning, not tried', () => {
  // The executable says glibc; the musl package alone is installed.
  const { top, platform } = packageWith({}, { platforms: { 'linux-x64-musl': { binary: prebuilt.x64Glibc } }, wasm: true });
  const report = loadIn(top, auto);
  assert.strictEqual(report.backend, 'wasm');
  assert.deepStrictEqual(report.loaded, []);
  assert.strictEqual(report.warnings.length, 1, JSON.stringify(report.warnings));
  assert.ok(report.warnings[0].message.includes(`\n  ${platform('linux-x64-musl')}: installed, but built for musl, and this process runs on glibc`),
    report.warnings[0].message);
});

test('with both packages installed and no process report, each is named as not tried, with how to name the C library', () => {
  const { inChild } = require('./fixture.js');
  const platforms = { 'linux-x64': { binary: prebuilt.x64Glibc }, 'linux-x64-musl': { binary: prebuilt.x64Glibc } };
  const { top, platform } = packageWith({}, { platforms, wasm: true });
  const command = STARTS['under the permission model, reading only the app'](top);
  const hideReport = "Object.defineProperty(process, 'report', { value: undefined });";
  const report = inChild(top, `${hideReport} report.check = load().crc32('123456789');`, auto, { command });
  assert.strictEqual(report.check, CHECK[0]);
  assert.deepStrictEqual(report.loaded, []);
  const fallback = report.warnings.filter((w) => w.code === 'HWCRC_FALLBACK');
  assert.strictEqual(fallback.length, 1, JSON.stringify(report.warnings));
  for (const name of ['linux-x64', 'linux-x64-musl']) {
    assert.match(fallback[0].message, new RegExp(`\\n  ${platform(name)}: installed, but not tried: this process's C library \\(glibc or musl\\) cannot be told \\(its executable \\(/proc/self/exe\\) cannot be read \\(`));
  }
  const refused = inChild(top, `${hideReport} load();`, {}, { command });
  assert.strictEqual(refused.error?.code, 'HWCRC_NO_BINARY');
  assert.match(refused.error.message, /LIBC=glibc or LIBC=musl names it/);
  // Named, it loads.
  assert.deepStrictEqual(inChild(top, `${hideReport} load();`, { LIBC: 'glibc' }, { command }).loaded, [platform('linux-x64')]);
});
