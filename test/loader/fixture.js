'use strict';
// Throw-away package folders for the loader tests, and a child Node.js that
// loads one and reports what it got: the exports, the .node files in the
// require cache (which file was really loaded), or the error. A child keeps
// each case's environment to itself, and shows a crash as a signal.
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
// The prebuilt binaries where release/prebuild.js writes them.
const { ARTIFACTS } = require('../../release/artifacts.js');
const built = (name) => path.join(root, ARTIFACTS.find((artifact) => artifact.name === name).out);
const prebuilt = {
  x64Glibc: built('linux-x64'),
  arm64Glibc: built('linux-arm64'),
  x64Musl: built('linux-x64-musl'),
};
for (const file of Object.values(prebuilt)) {
  if (!fs.existsSync(file)) throw new Error(`${file} is missing: run npm run prebuilds first`);
}
if (process.platform !== 'linux' || process.arch !== 'x64') throw new Error('these cases are written for linux-x64');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-loader-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
let folders = 0;

function folder() {
  const dir = path.join(scratch, String(folders++));
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

function place(dir, files) {
  for (const [relative, from] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, relative)), { recursive: true });
    if (Buffer.isBuffer(from)) fs.writeFileSync(path.join(dir, relative), from);
    else fs.copyFileSync(from, path.join(dir, relative));
  }
}

const VERSION = require(path.join(root, 'package.json')).version;

// The real entries and lib/ (and wasm/ if asked) as the package folder PKG,
// with the given files placed in it (relative path -> file to copy, or the
// bytes). The entry needs no other package.
function copyPackage(pkg, files = {}, { wasm = false } = {}) {
  fs.mkdirSync(pkg, { recursive: true });
  for (const name of ['index.js', 'index.mjs', 'lib', ...(wasm ? ['wasm'] : [])]) {
    fs.cpSync(path.join(root, name), path.join(pkg, name), { recursive: true });
  }
  fs.writeFileSync(path.join(pkg, 'package.json'),
    JSON.stringify({ name: 'hwcrc', version: VERSION, main: 'index.js', exports: { '.': { import: './index.mjs', default: './index.js' } } }));
  place(pkg, files);
  return pkg;
}

// A platform package (such as 'linux-x64') in the folder DIR: its manifest
// at VERSION and, if given, its binary. Returns the binary's path.
function platformPackage(dir, name, { version = VERSION, binary } = {}) {
  place(dir, { 'package.json': Buffer.from(JSON.stringify({ name: `@hwcrc/${name}`, version })) });
  if (binary !== undefined) place(dir, { 'hwcrc.node': binary });
  return path.join(dir, 'hwcrc.node');
}

// A project whose node_modules/hwcrc holds the package (copyPackage), and
// the platform packages given as name (such as 'linux-x64') ->
// { version, binary } beside it.
function packageWith(files = {}, { platforms = {}, wasm = false, top = folder() } = {}) {
  const pkg = copyPackage(path.join(top, 'node_modules', 'hwcrc'), files, { wasm });
  for (const [name, options] of Object.entries(platforms)) platformPackage(path.join(top, 'node_modules', '@hwcrc', name), name, options);
  return { top, pkg, platform: (name) => path.join(top, 'node_modules', '@hwcrc', name, 'hwcrc.node') };
}

// Runs `code` (which may use `load`, requiring hwcrc from `top`) in a child
// and returns its report, with the child's stderr. HWCRC_BACKEND is native
// unless `env` says otherwise (undefined: unset), so that the WebAssembly
// fallback does not stand in for every refusal. `command` starts Node.js
// (the executable and its options: this one by default), and `entry` is the
// package folder that `load` requires (top/node_modules/hwcrc by default).
function inChild(top, code, env = {}, { command = [process.execPath], entry = path.join(top, 'node_modules', 'hwcrc') } = {}) {
  const script = `
    const path = require('node:path');
    const entry = ${JSON.stringify(entry)};
    const load = () => require(entry);
    // The .node files this process mapped: the ones really loaded.
    const loaded = () => [...new Set(require('node:fs').readFileSync('/proc/self/maps', 'utf8')
      .split('\\n').map((line) => line.split(/\\s+/).slice(5).join(' ')).filter((f) => f.endsWith('.node')))];
    const report = { warnings: [] };
    process.on('warning', (w) => report.warnings.push({ name: w.name, code: w.code, message: w.message }));
    try { ${code} } catch (error) {
      report.error = { code: error.code, message: error.message, tried: error.tried, cause: Boolean(error.cause) };
    }
    report.loaded = loaded();
    // Warnings are emitted on the next tick.
    setImmediate(() => console.log(JSON.stringify(report)));`;
  const childEnv = { ...process.env, ...env };
  for (const name of ['HWCRC_BINARY', 'LIBC', 'HWCRC_BACKEND']) if (!(name in env)) delete childEnv[name];
  if (!('HWCRC_BACKEND' in env)) childEnv.HWCRC_BACKEND = 'native';
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete childEnv[name];
  const child = spawnSync(command[0], [...command.slice(1), '-e', script], { cwd: top, env: childEnv, encoding: 'utf8', timeout: 30000 });
  assert.strictEqual(child.signal, null, `the child died of ${child.signal}: ${child.stderr}`);
  assert.strictEqual(child.status, 0, child.stderr);
  const report = JSON.parse(child.stdout.trim().split('\n').pop());
  report.stderr = child.stderr;
  return report;
}

// Loads hwcrc in a child: { keys, check, backend, loaded, warnings } or
// { error, loaded, warnings }.
function loadIn(top, env, options) {
  return inChild(top, `
    const m = load();
    report.backend = require(path.join(entry, 'lib', 'backend', 'info.js')).name;
    report.keys = Object.keys(m);
    report.check = [m.crc32('123456789'), m.crc32c('123456789')];`, env, options);
}

const CHECK = [0xcbf43926, 0xe3069283];

module.exports = { root, prebuilt, scratch, folder, place, copyPackage, platformPackage, packageWith, inChild, loadIn, CHECK, VERSION };
