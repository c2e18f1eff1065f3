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
const prebuilt = {
  x64Glibc: path.join(root, 'prebuilds/linux-x64/hwcrc.napi.glibc.node'),
  arm64Glibc: path.join(root, 'prebuilds/linux-arm64/hwcrc.napi.glibc.node'),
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

// A project whose node_modules/hwcrc holds the real entry and lib/, and the
// given binaries (relative path -> file to copy, or the bytes). `family` is
// what a stand-in detect-libc reports (undefined: the real one).
function packageWith(family, binaries = {}) {
  const top = folder();
  const pkg = path.join(top, 'node_modules', 'hwcrc');
  fs.mkdirSync(pkg, { recursive: true });
  for (const name of ['index.js', 'lib']) fs.cpSync(path.join(root, name), path.join(pkg, name), { recursive: true });
  fs.writeFileSync(path.join(pkg, 'package.json'), JSON.stringify({ name: 'hwcrc', main: 'index.js' }));
  const dependencies = Object.keys(require(path.join(root, 'package.json')).dependencies ?? {});
  for (const name of dependencies.filter((d) => family === undefined || d !== 'detect-libc')) {
    fs.cpSync(path.join(root, 'node_modules', name), path.join(top, 'node_modules', name), { recursive: true });
  }
  if (family !== undefined) {
    place(path.join(top, 'node_modules', 'detect-libc'), {
      'index.js': Buffer.from(`module.exports = { GLIBC: 'glibc', MUSL: 'musl', familySync: () => ${JSON.stringify(family)} };`),
    });
  }
  place(pkg, binaries);
  return { top, pkg };
}

// Runs `code` (which may use `load`, requiring hwcrc from `top`) in a child
// and returns its report.
function inChild(top, code, env = {}) {
  const script = `
    const path = require('node:path');
    const load = () => require(path.join(${JSON.stringify(top)}, 'node_modules', 'hwcrc'));
    const loaded = () => Object.keys(require.cache).filter((f) => f.endsWith('.node'));
    const report = {};
    try { ${code} } catch (error) {
      report.error = { code: error.code, message: error.message, tried: error.tried, cause: Boolean(error.cause) };
    }
    report.loaded = loaded();
    console.log(JSON.stringify(report));`;
  // The native loader's own choices: the WebAssembly fallback would stand in
  // for every refusal.
  const childEnv = { ...process.env, HWCRC_BACKEND: 'native', ...env };
  for (const name of ['HWCRC_BINARY', 'LIBC']) if (!(name in env)) delete childEnv[name];
  const child = spawnSync(process.execPath, ['-e', script], { cwd: top, env: childEnv, encoding: 'utf8' });
  assert.strictEqual(child.signal, null, `the child died of ${child.signal}: ${child.stderr}`);
  assert.strictEqual(child.status, 0, child.stderr);
  return JSON.parse(child.stdout.trim().split('\n').pop());
}

// Loads hwcrc in a child: { keys, check, loaded } or { error, loaded }.
function loadIn(top, env) {
  return inChild(top, `
    const m = load();
    report.keys = Object.keys(m);
    report.check = [m.crc32('123456789'), m.crc32c('123456789')];`, env);
}

const CHECK = [0xcbf43926, 0xe3069283];

module.exports = { root, prebuilt, scratch, folder, place, packageWith, inChild, loadIn, CHECK };
