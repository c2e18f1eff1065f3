'use strict';
// The package bundled by esbuild (`--bundle --platform=node`) into a user's
// program: kept external, or bundled with its binary beside the bundle or
// named by HWCRC_BINARY. Needs the prebuilt binaries (npm run prebuilds).
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, prebuilt, folder, place, packageWith } = require('./fixture.js');

const esbuild = path.join(root, 'node_modules', '.bin', 'esbuild');
if (!fs.existsSync(esbuild)) throw new Error(`${esbuild} is missing: install the dev dependencies (npm ci)`);

const PROGRAM = `const { crc32, crc32c } = require('hwcrc');
const natives = [...new Set(require('fs').readFileSync('/proc/self/maps', 'utf8').split('\\n')
  .map((line) => line.split(/\\s+/).slice(5).join(' ')).filter((file) => file.endsWith('.node')))];
console.log(crc32('123456789').toString(16), crc32c('123456789').toString(16), natives.join(','));
`;

// A project using hwcrc (with its linux-x64 glibc platform package), bundled with the given esbuild options into the project's
// dist/ or, `away`, into a folder of its own.
function bundle(options, { away }) {
  const { top, pkg, platform } = packageWith({}, { platforms: { 'linux-x64': { binary: prebuilt.x64Glibc } } });
  fs.writeFileSync(path.join(top, 'app.js'), PROGRAM);
  const out = path.join(away ? folder() : path.join(top, 'dist'), 'app.js');
  const built = spawnSync(esbuild, ['app.js', '--bundle', '--platform=node', ...options, `--outfile=${out}`, '--log-level=error'],
    { cwd: top, encoding: 'utf8' });
  assert.strictEqual(built.status, 0, built.stderr);
  return { top, pkg, out, platform };
}

function run(bundled, env = {}) {
  const childEnv = { ...process.env, HWCRC_BACKEND: 'native', ...env };
  if (!('HWCRC_BINARY' in env)) delete childEnv.HWCRC_BINARY;
  // From another folder, so nothing resolves through the project's node_modules.
  return spawnSync(process.execPath, [bundled], { cwd: folder(), env: childEnv, encoding: 'utf8' });
}

function assertRuns(child, loaded) {
  assert.strictEqual(child.status, 0, child.stderr);
  assert.strictEqual(child.stdout.trim(), `cbf43926 e3069283 ${loaded}`);
}

test('--external:hwcrc leaves the package, and its own choice of binary, to node_modules', () => {
  const { out, platform } = bundle(['--external:hwcrc'], { away: false });
  assert.doesNotMatch(fs.readFileSync(out, 'utf8'), /HWCRC_NO_BINARY/, 'the loader is not in the bundle');
  assertRuns(run(out), platform('linux-x64'));
});

test('bundled whole, the loader finds the binary beside the bundle or where HWCRC_BINARY points', () => {
  const { out } = bundle([], { away: true });
  const dist = path.dirname(out);

  // Nothing beside it yet: the error says where it looked and what to do.
  const missing = run(out);
  assert.notStrictEqual(missing.status, 0);
  assert.match(missing.stderr, /code: 'HWCRC_NO_BINARY'/);
  assert.ok(missing.stderr.includes(`  ${path.join(dist, 'hwcrc.node')}: not found\n`), missing.stderr);
  assert.match(missing.stderr, /hwcrc is bundled: keep it external to the bundle \(esbuild --external:hwcrc, [^)]*\), so that it loads from node_modules; or copy its binary beside the bundle as hwcrc\.node/);

  const elsewhere = folder();
  place(elsewhere, { 'hwcrc.node': prebuilt.x64Glibc });
  assertRuns(run(out, { HWCRC_BINARY: path.join(elsewhere, 'hwcrc.node') }), path.join(elsewhere, 'hwcrc.node'));

  place(dist, { 'hwcrc.node': prebuilt.x64Glibc });
  assertRuns(run(out), path.join(dist, 'hwcrc.node'));

  // A copy for another architecture beside the bundle is refused, not loaded.
  place(dist, { 'hwcrc.node': prebuilt.arm64Glibc });
  const refused = run(out);
  assert.notStrictEqual(refused.status, 0);
  assert.ok(refused.stderr.includes(`  ${path.join(dist, 'hwcrc.node')}: built for arm64, not x64\n`), refused.stderr);
});

test("traced.js names, for output tracing, every platform package's files and the WebAssembly build's", () => {
  const { PLATFORMS } = require('../../lib/backend/platforms.js');
  const source = fs.readFileSync(path.join(root, 'lib/backend/traced.js'), 'utf8');
  const named = [...source.matchAll(/path\.join\(__dirname, ([^)]*)\)/g)]
    .map(([, parts]) => path.posix.join('lib/backend', ...parts.split(', ').map((part) => part.replace(/^'|'$/g, ''))));
  const wanted = ['package.json', 'wasm/integrity.json', 'wasm/hwcrc.wasm', 'wasm/hwcrc.simd.wasm'];
  for (const { package: name } of PLATFORMS) {
    for (const file of ['hwcrc.node', 'package.json']) wanted.push(`../${name}/${file}`, `node_modules/${name}/${file}`);
  }
  assert.deepStrictEqual(new Set(named), new Set(wanted));
  assert.strictEqual(named.length, wanted.length);
  // Each is read as the loader reads it: the binaries by process.dlopen.
  for (const line of source.split('\n').filter((l) => l.includes('hwcrc.node'))) assert.match(line, /^ {2}process\.dlopen\(module, /);
});

test('a bundle takes the installed package above it only from its own project, never from a folder others may write to', () => {
  const { out } = bundle([], { away: true });
  // shared/ stands for the system's temporary folder: anyone may plant a
  // node_modules there.
  const shared = folder();
  fs.chmodSync(shared, 0o1777);
  packageWith({}, { platforms: { 'linux-x64': { binary: prebuilt.x64Glibc } }, top: shared });
  const app = path.join(shared, 'app');
  const copy = (to) => {
    fs.mkdirSync(to, { recursive: true });
    fs.copyFileSync(out, path.join(to, 'app.js'));
    return path.join(to, 'app.js');
  };
  const refusedAt = (bundled) => {
    const child = run(bundled);
    assert.notStrictEqual(child.status, 0, child.stdout);
    assert.match(child.stderr, /code: 'HWCRC_NO_BINARY'/);
    assert.doesNotMatch(child.stdout, /\.node/);
  };
  refusedAt(copy(path.join(app, 'dist')));

  // Above a project's root (its lockfile), a folder's node_modules is not the project's.
  const owned = folder();
  packageWith({}, { platforms: { 'linux-x64': { binary: prebuilt.x64Glibc } }, top: owned });
  const project = path.join(owned, 'project');
  fs.mkdirSync(project);
  fs.writeFileSync(path.join(project, 'package-lock.json'), '{}');
  refusedAt(copy(path.join(project, 'dist')));

  // The project's own installed package is taken.
  const { platform } = packageWith({}, { platforms: { 'linux-x64': { binary: prebuilt.x64Glibc } }, top: project });
  assertRuns(run(copy(path.join(project, 'dist'))), platform('linux-x64'));
});
