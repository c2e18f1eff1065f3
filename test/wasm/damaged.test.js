'use strict';
// Damaged WebAssembly builds (damaged_build.cc: the build's interface and
// right checksums, but a trap, a memory that grows or a loop) under the
// Node.js entry (recorded in integrity.json, as a build made wrong would be)
// and the browser module (embedded in it), each in a fresh Node.js: a trap
// anywhere, in the start-up check, a call or a stream, is an Error with
// HWCRC_NO_WASM, never the engine's RuntimeError, and no import hangs.
// (workerd runs the same builds through the edge entry, test/workerd.)
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { damagedBuilds } = require('./damaged-cases.js');
const { reference } = require('../shared/reference.js');

const root = path.resolve(__dirname, '../..');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-damaged-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

function compile(damage) {
  const out = path.join(scratch, `damaged-${damage}.wasm`);
  const cxx = process.env.HWCRC_WASM_CXX || 'clang++';
  const flags = ['--target=wasm32', '-O2', '-nostdlib', '-Wl,--no-entry', '-Wl,--strip-all', `-DDAMAGE=${damage}`];
  execFileSync(cxx, [...flags, path.join(__dirname, 'damaged_build.cc'), '-o', out]);
  return fs.readFileSync(out);
}

// The package with `bytes` as both builds, recorded as they are.
function nodePackage(name, bytes) {
  const top = path.join(scratch, name);
  const pkg = path.join(top, 'node_modules', 'hwcrc');
  fs.mkdirSync(pkg, { recursive: true });
  for (const entry of ['index.js', 'index.mjs', 'package.json', 'lib', 'wasm']) fs.cpSync(path.join(root, entry), path.join(pkg, entry), { recursive: true });
  const integrity = {};
  for (const file of ['hwcrc.wasm', 'hwcrc.simd.wasm']) {
    fs.writeFileSync(path.join(pkg, 'wasm', file), bytes);
    integrity[file] = `sha256-${crypto.createHash('sha256').update(bytes).digest('base64')}`;
  }
  fs.writeFileSync(path.join(pkg, 'wasm', 'integrity.json'), JSON.stringify(integrity));
  return top;
}

// The browser module and `hwcrc/hash` for browsers, with `bytes` embedded.
function browserModules(name, bytes) {
  const top = path.join(scratch, name);
  for (const file of ['lib/web/browser.mjs', 'lib/web/hash.browser.mjs', 'lib/extras/web-hash.js', 'lib/extras/errors.js', 'wasm/core.mjs']) {
    fs.mkdirSync(path.dirname(path.join(top, file)), { recursive: true });
    fs.copyFileSync(path.join(root, file), path.join(top, file));
  }
  const instance = fs.readFileSync(path.join(root, 'wasm/instance.browser.mjs'), 'utf8');
  const embedded = instance.replace(/"[A-Za-z0-9+/=]{64,}"/g, JSON.stringify(bytes.toString('base64')));
  assert.notEqual(embedded, instance, 'the browser module embeds the build as base64');
  fs.writeFileSync(path.join(top, 'wasm/instance.browser.mjs'), embedded);
  return top;
}

// The import, then (unless `importOnly`) the report of damaged-cases.js, in
// a fresh Node.js with a time limit: { refused } or { report }.
function probe(load, cwd, importOnly) {
  const cases = JSON.stringify(pathToFileURL(path.join(__dirname, 'damaged-cases.js')).href);
  const script = `
    const { damagedReport } = (await import(${cases})).default;
    let out;
    try {
      const [hwcrc, api] = await ${load};
      out = { report: ${importOnly} ? null : await damagedReport(hwcrc, api) };
    } catch (e) {
      out = { refused: { name: e.name, code: e.code, message: e.message } };
    }
    console.log(JSON.stringify(out));`;
  const env = { ...process.env, HWCRC_BACKEND: 'wasm' };
  const r = spawnSync(process.execPath, ['--input-type=module', '-e', script], { cwd, env, encoding: 'utf8', timeout: 30_000 });
  assert.equal(r.error?.code, undefined, `ended in 30 s: ${r.stderr}`);
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

test('a damaged build that traps or grows its memory fails with HWCRC_NO_WASM in every entry, and none hangs the import', () => {
  for (const { damage, label, refused, report } of damagedBuilds(reference)) {
    const bytes = compile(damage);
    const web = pathToFileURL(browserModules(`browser-${damage}`, bytes)).href;
    // The Node.js entry by require(): an import of a CommonJS module that
    // throws reports the error once more, uncaught, in Node.js 20.
    const entries = [
      ['the Node.js entry', "import('node:module').then(({ createRequire }) => ['hwcrc', 'hwcrc/hash'].map(createRequire(`${process.cwd()}/`)))", nodePackage(`node-${damage}`, bytes)],
      ['the browser module', `Promise.all([import('${web}/lib/web/browser.mjs'), import('${web}/lib/web/hash.browser.mjs')])`, scratch],
    ];
    for (const [entry, load, cwd] of entries) {
      const what = `${label}, ${entry}`;
      const got = probe(load, cwd, report === null);
      if (refused) {
        assert.equal(got.refused?.code, refused.code, `${what}: ${JSON.stringify(got)}`);
        assert.equal(got.refused.name, 'Error', what);
        assert.ok(got.refused.message.startsWith(refused.message), `${what}: ${got.refused.message}`);
      } else {
        assert.deepEqual(got, { report }, what);
      }
    }
  }
});
