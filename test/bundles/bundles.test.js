'use strict';
// An ES-module application that imports hwcrc, built the ways applications
// ship: bundled by esbuild, rollup and webpack 5 for Node.js, made into a
// single executable by Node.js 22 (postject) and 26 (--build-sea) and by
// `bun build --compile`. Each output is moved to a folder of its own, away
// from the project's node_modules, and run from another folder: with the
// binary beside it, the native module must load from there; with only wasm/
// beside it, the WebAssembly backend runs and says why (HWCRC_FALLBACK). The
// checksums of random slices are checked against the bitwise reference.
// Run by test/suites/77-bundles.js, which names the runtimes:
//   HWCRC_SEA_NODE22, HWCRC_SEA_NODE26  Node.js builds for the single executables
//   HWCRC_BUN                           Bun for `bun build --compile`
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { reference } = require('../shared/reference.js');
const { Random, seed } = require('../shared/random.js');

const root = path.resolve(__dirname, '../..');
const modules = path.join(root, 'node_modules');
const binary = path.join(root, 'build', 'Release', 'hwcrc.node');
for (const file of [binary, path.join(root, 'wasm', 'integrity.json')]) {
  if (!fs.existsSync(file)) throw new Error(`${file} is missing: run node install/build.js and node install/build-wasm.js`);
}
if (process.platform !== 'linux' || process.arch !== 'x64') throw new Error('these cases are written for linux-x64 glibc');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-bundles-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
let folders = 0;
function folder(name) {
  const dir = path.join(scratch, `${folders++}-${name}`);
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// The project: the package as it installs (its package.json, entries, lib/
// and wasm/) and its platform package, with the host build as its binary.
const project = folder('project');
const installed = path.join(project, 'node_modules', 'hwcrc');
const { version, files } = require(path.join(root, 'package.json'));
fs.mkdirSync(installed, { recursive: true });
for (const entry of ['package.json', ...files.filter((f) => /^(index\.|lib\/|wasm\/)/.test(f))]) {
  fs.cpSync(path.join(root, entry), path.join(installed, entry), { recursive: true });
}
const platformPackage = path.join(project, 'node_modules', '@hwcrc', 'linux-x64');
fs.mkdirSync(platformPackage, { recursive: true });
fs.writeFileSync(path.join(platformPackage, 'package.json'), JSON.stringify({ name: '@hwcrc/linux-x64', version }));
fs.copyFileSync(binary, path.join(platformPackage, 'hwcrc.node'));

// The application: the check values and the checksums of the slices that
// cases.json lists, of data.bin in the folder it runs in, whole and in two
// pieces, with the backend and the .node files the process mapped.
const APP = `import { crc32, crc32c } from 'hwcrc';
import backend from 'hwcrc/backend';
import fs from 'node:fs';
const data = new Uint8Array(fs.readFileSync('data.bin'));
const cases = JSON.parse(fs.readFileSync('cases.json', 'utf8'));
const sums = cases.map(([offset, length, cut]) => {
  const view = data.subarray(offset, offset + length);
  return [crc32(view), crc32c(view), crc32c(view.subarray(cut), crc32c(view.subarray(0, cut)))];
});
const natives = [...new Set(fs.readFileSync('/proc/self/maps', 'utf8').split('\\n')
  .map((line) => line.split(/\\s+/).slice(5).join(' ')).filter((file) => file.endsWith('.node')))];
console.log(JSON.stringify({ check: [crc32('123456789'), crc32c('123456789')], backend: backend.name, natives, sums }));
`;
fs.writeFileSync(path.join(project, 'app.mjs'), APP);

const rng = new Random('bundles');
const data = rng.bytes(1 << 18);
const cases = Array.from({ length: 40 }, () => {
  const offset = rng.below(data.length);
  const length = rng.below(Math.min(data.length - offset, rng.below(2) ? 100 : 70000) + 1);
  return [offset, length, rng.below(length + 1)];
});
const expected = cases.map(([offset, length]) => {
  const view = data.subarray(offset, offset + length);
  return [reference.crc32(view), reference.crc32c(view), reference.crc32c(view)];
});

// Runs the built program from an empty folder, without the variables that
// would steer the loader.
function run(command, args = []) {
  const cwd = folder('run');
  fs.writeFileSync(path.join(cwd, 'data.bin'), data);
  fs.writeFileSync(path.join(cwd, 'cases.json'), JSON.stringify(cases));
  const env = { ...process.env };
  for (const name of ['HWCRC_BINARY', 'HWCRC_BACKEND', 'HWCRC_ADDON', 'LIBC', 'NODE_OPTIONS']) delete env[name];
  const child = spawnSync(command, args, { cwd, env, encoding: 'utf8', timeout: 60000 });
  assert.equal(child.signal, null, `${command} died of ${child.signal}: ${child.stderr}`);
  assert.equal(child.status, 0, `${command}: ${child.stderr}`);
  return { report: JSON.parse(child.stdout.trim().split('\n').pop()), stderr: child.stderr };
}

function assertChecksums(report, label) {
  assert.deepEqual(report.check, [0xcbf43926, 0xe3069283], label);
  assert.deepEqual(report.sums, expected, `${label}, seed ${seed}`);
}

// The built output, in its own folder `dir`, run by `start(dir)`: first
// with hwcrc.node beside it, then with wasm/ beside it instead.
function proveBeside(label, dir, start) {
  fs.copyFileSync(binary, path.join(dir, 'hwcrc.node'));
  const native = run(...start(dir)).report;
  assert.equal(native.backend, 'native', label);
  assert.deepEqual(native.natives, [path.join(dir, 'hwcrc.node')], label);
  assertChecksums(native, label);

  fs.rmSync(path.join(dir, 'hwcrc.node'));
  fs.cpSync(path.join(root, 'wasm'), path.join(dir, 'wasm'), { recursive: true });
  const { report, stderr } = run(...start(dir));
  assert.equal(report.backend, 'wasm', label);
  assert.deepEqual(report.natives, [], label);
  assertChecksums(report, `${label} on WebAssembly`);
  assert.match(stderr, /\[HWCRC_FALLBACK\] Warning: hwcrc: no native binary loaded/, label);
  assert.ok(stderr.includes(`  ${path.join(dir, 'hwcrc.node')}: not found`), stderr);
  fs.rmSync(path.join(dir, 'wasm'), { recursive: true });
}

const esbuild = require(path.join(modules, 'esbuild'));
function esbuildBundle(name, options) {
  const dir = folder(name);
  const outfile = path.join(dir, options.format === 'esm' ? 'app.mjs' : 'app.js');
  esbuild.buildSync({ absWorkingDir: project, entryPoints: ['app.mjs'], bundle: true, platform: 'node', outfile, logLevel: 'error', ...options });
  return outfile;
}
const node = (file) => [process.execPath, [file]];

test('esbuild --bundle --platform=node: the binary or wasm/ beside the bundle', () => {
  const file = esbuildBundle('esbuild', {});
  proveBeside('esbuild', path.dirname(file), () => node(file));
  // An ES module bundle needs a require for the CommonJS it holds, which
  // esbuild leaves to the banner.
  const esm = esbuildBundle('esbuild-esm', {
    format: 'esm',
    banner: { js: "import { createRequire } from 'node:module'; const require = createRequire(import.meta.url);" },
  });
  proveBeside('esbuild --format=esm', path.dirname(esm), () => node(esm));
});

test('esbuild --external:hwcrc: the platform package in node_modules', () => {
  const dir = path.join(project, 'dist-external');
  esbuild.buildSync({ absWorkingDir: project, entryPoints: ['app.mjs'], bundle: true, platform: 'node', external: ['hwcrc'],
    outfile: path.join(dir, 'app.js'), logLevel: 'error' });
  const { report } = run(...node(path.join(dir, 'app.js')));
  assert.deepEqual(report.natives, [path.join(platformPackage, 'hwcrc.node')]);
  assertChecksums(report, 'external');
});

test('rollup with @rollup/plugin-node-resolve and @rollup/plugin-commonjs, an ES module for Node.js', async () => {
  const { rollup } = require(path.join(modules, 'rollup'));
  const commonjs = require(path.join(modules, '@rollup/plugin-commonjs'));
  const { nodeResolve } = require(path.join(modules, '@rollup/plugin-node-resolve'));
  const warnings = [];
  const bundle = await rollup({
    input: path.join(project, 'app.mjs'),
    plugins: [nodeResolve({ exportConditions: ['node'], preferBuiltins: true }), (commonjs.default ?? commonjs)()],
    onwarn: (warning) => warnings.push(warning.message),
  });
  const dir = folder('rollup');
  await bundle.write({ file: path.join(dir, 'app.mjs'), format: 'es' });
  await bundle.close();
  assert.deepEqual(warnings, []);
  proveBeside('rollup', dir, () => node(path.join(dir, 'app.mjs')));
});

function webpackBuild(config) {
  const webpack = require(path.join(modules, 'webpack'));
  return new Promise((resolve, reject) => {
    webpack({ mode: 'production', target: 'node', context: project, entry: './app.mjs', optimization: { minimize: false }, ...config },
      (error, stats) => {
        if (error) return reject(error);
        const info = stats.toJson({ all: false, errors: true, warnings: true });
        if (stats.hasErrors()) return reject(new Error(info.errors.map((e) => e.message).join('\n')));
        resolve(info.warnings.map((w) => w.message));
      });
  });
}

test("webpack 5, target: 'node': the binary or wasm/ beside the bundle, and hwcrc as an external", async () => {
  const dir = folder('webpack');
  assert.deepEqual(await webpackBuild({ output: { path: dir, filename: 'app.cjs' } }), []);
  proveBeside('webpack', dir, () => node(path.join(dir, 'app.cjs')));

  // externals: required at run time from the project's node_modules.
  const external = path.join(project, 'dist-webpack');
  const warnings = await webpackBuild({
    output: { path: external, filename: 'app.cjs' },
    externals: { hwcrc: 'commonjs hwcrc', 'hwcrc/backend': 'commonjs hwcrc/backend' },
  });
  assert.deepEqual(warnings, []);
  const { report } = run(...node(path.join(external, 'app.cjs')));
  assert.deepEqual(report.natives, [path.join(platformPackage, 'hwcrc.node')]);
  assertChecksums(report, 'webpack externals');
});

// A single executable's script is one CommonJS file: the esbuild bundle.
function seaScript(dir) {
  esbuild.buildSync({ absWorkingDir: project, entryPoints: ['app.mjs'], bundle: true, platform: 'node',
    outfile: path.join(dir, 'main.cjs'), logLevel: 'error' });
  return path.join(dir, 'main.cjs');
}
function tool(command, args, options = {}) {
  const done = spawnSync(command, args, { encoding: 'utf8', ...options });
  assert.equal(done.status, 0, `${command} ${args.join(' ')}: ${done.error?.message ?? ''}${done.stderr}${done.stdout}`);
}

const node22 = process.env.HWCRC_SEA_NODE22;
const node26 = process.env.HWCRC_SEA_NODE26;
const bun = process.env.HWCRC_BUN;

test('a Node.js 22 single executable (--experimental-sea-config, postject): the binary or wasm/ beside the executable',
  { skip: !node22 && 'HWCRC_SEA_NODE22 names no Node.js 22 (77-bundles.js fetches it)' }, () => {
    const work = folder('sea22-build');
    const config = path.join(work, 'sea-config.json');
    const blob = path.join(work, 'prep.blob');
    fs.writeFileSync(config, JSON.stringify({ main: seaScript(work), output: blob, disableExperimentalSEAWarning: true }));
    tool(node22, ['--experimental-sea-config', config], { cwd: work });
    const dir = folder('sea22');
    const app = path.join(dir, 'app');
    fs.copyFileSync(node22, app);
    tool(process.execPath, [path.join(modules, 'postject', 'dist', 'cli.js'), app, 'NODE_SEA_BLOB', blob,
      '--sentinel-fuse', 'NODE_SEA_FUSE_fce680ab2cc467b6e072b8b5df1996b2']);
    proveBeside('Node.js 22 SEA', dir, () => [app]);
  });

test('a Node.js 26 single executable (--build-sea): the binary or wasm/ beside the executable',
  { skip: !node26 && 'HWCRC_SEA_NODE26 names no Node.js 26 (77-bundles.js fetches it)' }, () => {
    const work = folder('sea26-build');
    const dir = folder('sea26');
    const config = path.join(work, 'sea-config.json');
    fs.writeFileSync(config, JSON.stringify({ main: seaScript(work), output: path.join(dir, 'app'), disableExperimentalSEAWarning: true }));
    tool(node26, ['--build-sea', config], { cwd: work });
    proveBeside('Node.js 26 SEA', dir, () => [path.join(dir, 'app')]);
  });

test('bun build --compile: the binary or wasm/ beside the executable, wherever it is moved',
  { skip: !bun && 'HWCRC_BUN names no Bun (77-bundles.js fetches it)' }, () => {
    const built = path.join(folder('bun-build'), 'app');
    tool(bun, ['build', '--compile', 'app.mjs', '--outfile', built], { cwd: project });
    // Bun writes the build machine's paths into the executable: the
    // project's node_modules must not be what it finds.
    const dir = folder('bun');
    fs.copyFileSync(built, path.join(dir, 'app'));
    fs.chmodSync(path.join(dir, 'app'), 0o755);
    fs.renameSync(path.join(project, 'node_modules'), path.join(project, 'node_modules.away'));
    try {
      proveBeside('bun build --compile', dir, () => [path.join(dir, 'app')]);
    } finally {
      fs.renameSync(path.join(project, 'node_modules.away'), path.join(project, 'node_modules'));
    }
  });
