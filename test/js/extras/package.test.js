'use strict';
// What `npm pack` would publish, and what the package's entry points resolve to.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const root = path.resolve(__dirname, '../../..');
const pkg = require('hwcrc/package.json');

test('the tarball holds what users need and nothing else', () => {
  const out = execFileSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'], {
    cwd: root,
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const [{ files }] = JSON.parse(out);
  const paths = files.map((f) => f.path);
  const unwanted = paths.filter((p) =>
    /^(test|tests|bench|fuzz|build|build-[^/]*|node_modules|third_party\/src|\.ci|\.github)\//.test(p) ||
    /\.(test|spec)\.[cm]?js$|\.node$|\.o$|\.tgz$/.test(p.replace(/^prebuilds\/.*/, '')),
  );
  assert.deepEqual(unwanted, [], 'no tests, benchmarks or build trees');

  // Every file the package points at is in it.
  const targets = [pkg.main, pkg.types, ...Object.values(pkg.bin)];
  const walk = (v) => (typeof v === 'string' ? targets.push(v) : Object.values(v).forEach(walk));
  walk(pkg.exports);
  for (const target of targets) {
    const file = path.posix.normalize(target);
    assert.ok(paths.includes(file), `${file} is packed`);
  }
  // Modules that the packed entry points load are packed too, and the
  // WebAssembly build (made by prepack) with its record and browser module.
  const loaded = ['lib/cli.js', 'lib/errors.js', 'lib/format.js', 'lib/native.js', 'lib/wasm.js', 'lib/wasm-core.js'];
  const built = ['wasm/hwcrc.wasm', 'wasm/hwcrc.simd.wasm', 'wasm/integrity.json', 'wasm/instance.browser.mjs'];
  for (const file of [...loaded, ...built]) assert.ok(paths.includes(file), `${file} is packed`);
  // With the WebAssembly fallback, no platform is excluded.
  assert.equal(pkg.os, undefined);
  assert.equal(pkg.cpu, undefined);
  const bin = files.find((f) => f.path === pkg.bin.hwcrc);
  assert.ok(bin.mode & 0o111, 'the command is executable');
});

test('subpaths resolve through the exports map, internals stay private', () => {
  assert.equal(require.resolve('hwcrc'), path.join(root, 'index.js'));
  assert.equal(require.resolve('hwcrc/hash'), path.join(root, 'lib/hash.js'));
  assert.equal(require.resolve('hwcrc/combine'), path.join(root, 'lib/combine.js'));
  assert.equal(require.resolve('hwcrc/backend'), path.join(root, 'lib/backend-info.js'));
  for (const hidden of ['hwcrc/lib/cli.js', 'hwcrc/lib/hash.js', 'hwcrc/index.js']) {
    assert.throws(() => require.resolve(hidden), { code: 'ERR_PACKAGE_PATH_NOT_EXPORTED' }, hidden);
  }
  // The module's own exports object is untouched by the extras.
  require('hwcrc/hash');
  require('hwcrc/combine');
  assert.deepEqual(Object.keys(require('hwcrc')), ['crc32', 'crc32c']);
});
