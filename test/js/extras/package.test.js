'use strict';
// What `npm pack` would publish, and what the package's entry points resolve to.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const root = path.resolve(__dirname, '../../..');
const pkg = require('hwcrc/package.json');

// npm is the build machine's; a Windows process cannot start it.
const npmHere = process.platform === 'win32' && "lists the tarball with this machine's npm, which Windows cannot start";

test('the tarball holds what users need and nothing else', { skip: npmHere }, () => {
  const out = execFileSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'], {
    cwd: root,
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const [{ files }] = JSON.parse(out);
  const paths = files.map((f) => f.path);
  // The release and the developers' tools stay in the repository: only
  // install/build.js builds from the package.
  const unwanted = paths.filter((p) =>
    /^(test|tests|bench|fuzz|build|build-[^/]*|node_modules|third_party\/src|\.ci|\.github|release|scripts)\//.test(p) ||
    /\.(test|spec)\.[cm]?js$|\.node$|\.o$|\.tgz$/.test(p) || /^(prebuilds|npm)\//.test(p),
  );
  assert.deepEqual(unwanted, [], 'no tests, benchmarks, build trees or binaries');
  // What only a source build reads is in @hwcrc/source: C or C++ here would
  // make Yarn's PnP linker unpack the whole package.
  const native = paths.filter((p) => /\.(c|cc|cpp|h|hpp|cmake)$|(^|\/)CMakeLists\.txt$|^(src|cmake|third_party)\//.test(p));
  assert.deepEqual(native, [], 'no sources, headers or CMake files');
  // A library install is the package and its platform package alone.
  assert.equal(pkg.dependencies, undefined, 'no dependencies');
  // A source build is a command run on purpose, never an install step.
  for (const script of ['preinstall', 'install', 'postinstall']) assert.equal(pkg.scripts?.[script], undefined, script);

  // Every file the package points at is in it.
  const targets = [pkg.main, pkg.types, ...Object.values(pkg.bin)];
  const walk = (v) => (typeof v === 'string' ? targets.push(v) : Object.values(v).forEach(walk));
  walk(pkg.exports);
  for (const target of targets) {
    const file = path.posix.normalize(target);
    assert.ok(paths.includes(file), `${file} is packed`);
  }
  // Modules that the packed entry points load are packed too.
  const loaded = [
    'lib/checksum.js', 'lib/short-input.js', 'lib/long-strings.js', 'lib/polynomials.js',
    ...['select', 'native', 'binary-header', 'pe', 'host', 'platforms', 'wasm', 'wasm-core', 'wasm-available']
      .map((f) => `lib/backend/${f}.js`),
    ...['main', 'options', 'help', 'list-format', 'output', 'progress', 'argv-bytes'].map((f) => `lib/cli/${f}.js`),
    ...['errors', 'format', 'web-hash', 'storage-core', 'combine', 'file', 'file-engine', 'file-shared', 'file-worker'].map((f) => `lib/extras/${f}.js`),
    'install/build.js',
  ];
  // The WebAssembly build (made by prepack) with its record and browser module.
  const built = ['wasm/hwcrc.wasm', 'wasm/hwcrc.simd.wasm', 'wasm/integrity.json', 'wasm/core.mjs', 'wasm/instance.browser.mjs'];
  for (const file of [...loaded, ...built]) assert.ok(paths.includes(file), `${file} is packed`);
  // With the WebAssembly fallback, no platform is excluded.
  assert.equal(pkg.os, undefined);
  assert.equal(pkg.cpu, undefined);
  const bin = files.find((f) => f.path === pkg.bin.hwcrc);
  assert.ok(bin.mode & 0o111, 'the command is executable');
});

test('subpaths resolve through the exports map, internals stay private', () => {
  assert.equal(require.resolve('hwcrc'), path.join(root, 'index.js'));
  assert.equal(require.resolve('hwcrc/hash'), path.join(root, 'lib/extras/hash.js'));
  assert.equal(require.resolve('hwcrc/combine'), path.join(root, 'lib/extras/combine.js'));
  assert.equal(require.resolve('hwcrc/storage'), path.join(root, 'lib/extras/storage.js'));
  assert.equal(require.resolve('hwcrc/backend'), path.join(root, 'lib/backend/info.js'));
  assert.equal(require.resolve('hwcrc/file'), path.join(root, 'lib/extras/file.js'));
  // Bun refuses the path as not found, with no code of its own for it.
  const code = process.versions.bun ? 'MODULE_NOT_FOUND' : 'ERR_PACKAGE_PATH_NOT_EXPORTED';
  for (const hidden of ['hwcrc/lib/cli/main.js', 'hwcrc/lib/extras/hash.js', 'hwcrc/lib/checksum.js', 'hwcrc/index.js']) {
    assert.throws(() => require.resolve(hidden), { code }, hidden);
  }
  // The module's own exports object is untouched by the extras.
  require('hwcrc/hash');
  require('hwcrc/combine');
  require('hwcrc/storage');
  require('hwcrc/file');
  assert.deepEqual(Object.keys(require('hwcrc')), ['crc32', 'crc32c']);
});
