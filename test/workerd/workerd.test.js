'use strict';
// The edge entry in workerd, the runtime of Cloudflare Workers, from npm's
// `workerd` package: a worker importing `hwcrc`, `hwcrc/hash`, `hwcrc/storage`,
// `hwcrc/combine` and `hwcrc/backend` is bundled as a Workers project bundles
// one (esbuild, the `workerd` condition, `.wasm` copied beside the bundle
// and named in workerd's config as a WebAssembly module), served by workerd
// on 127.0.0.1, and asked over HTTP. Beside it run workers whose build is
// missing, is not the build or computes wrongly, which must fail at import
// with HWCRC_NO_WASM. (A file that is not WebAssembly at all stops workerd
// itself before any worker runs, with its own CompileError.)
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { checkContract } = require('../browser/contract-check');
const { expectedReport } = require('../js/extras/web-stream-cases');
const { freePort } = require('../shared/free-port.js');
const { pseudoRandomBytes } = require('../shared/pseudo-random.js');
const { reference } = require('../shared/reference.js');
const { damagedBuilds } = require('../wasm/damaged-cases.js');

const root = path.resolve(__dirname, '../..');

async function bundle(work) {
  const esbuild = require('esbuild');
  fs.mkdirSync(path.join(work, 'node_modules'), { recursive: true });
  fs.symlinkSync(root, path.join(work, 'node_modules/hwcrc'));
  const out = path.join(work, 'app');
  const result = await esbuild.build({
    entryPoints: { app: path.join(__dirname, 'app.mjs') },
    bundle: true,
    format: 'esm',
    platform: 'neutral',
    conditions: ['workerd', 'worker', 'browser'],
    target: 'es2022',
    loader: { '.wasm': 'copy' },
    absWorkingDir: work,
    nodePaths: [path.join(work, 'node_modules')],
    outdir: out,
    metafile: true,
    logLevel: 'silent',
  });
  const files = Object.keys(result.metafile.outputs).map((file) => path.basename(file));
  return { out, wasm: files.filter((file) => file.endsWith('.wasm')) };
}

// workerd's config: one worker and one socket per service. `modules` are
// [name, kind, file] with kind esModule or wasm.
function config(services, compatibilityDate) {
  const quote = JSON.stringify;
  const workers = services.map(
    ({ name, modules }) => `const ${name} :Workerd.Worker = (
  modules = [
${modules.map(([module, kind, file]) => `    (name = ${quote(module)}, ${kind} = embed ${quote(file)}),`).join('\n')}
  ],
  compatibilityDate = ${quote(compatibilityDate)},
);`,
  );
  return `using Workerd = import "/workerd/workerd.capnp";
const config :Workerd.Config = (
  services = [
${services.map(({ name }) => `    (name = ${quote(name)}, worker = .${name}),`).join('\n')}
  ],
  sockets = [
${services.map(({ name, port }) => `    (name = ${quote(name)}, address = "127.0.0.1:${port}", http = (), service = ${quote(name)}),`).join('\n')}
  ],
);
${workers.join('\n')}
`;
}

let work;
let workerd;
let log = '';
const ports = {};

async function ask(service, route, init) {
  const response = await fetch(`http://127.0.0.1:${ports[service]}${route}`, init);
  const body = await response.json();
  assert.equal(response.status, 200, JSON.stringify(body));
  return body;
}

test.before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-workerd-'));
  const { out, wasm } = await bundle(work);
  assert.equal(wasm.length, 2, `the bundle copies both builds: ${wasm.join(', ')}`);
  fs.copyFileSync(path.join(__dirname, 'probe.mjs'), path.join(out, 'probe.mjs'));
  // The empty module: valid WebAssembly, but not the build. And a module
  // with the build's interface and wrong checksums.
  fs.writeFileSync(path.join(out, 'empty.wasm'), Uint8Array.of(0, 97, 115, 109, 1, 0, 0, 0));
  const cxx = process.env.HWCRC_WASM_CXX || 'clang++';
  const flags = ['--target=wasm32', '-O2', '-nostdlib', '-Wl,--no-entry', '-Wl,--strip-all'];
  execFileSync(cxx, [...flags, path.join(__dirname, 'wrong_build.cc'), '-o', path.join(out, 'wrong.wasm')]);
  // The builds that trap, grow their memory or loop (test/wasm).
  for (const { damage } of damagedBuilds(reference)) {
    execFileSync(cxx, [...flags, `-DDAMAGE=${damage}`, path.join(root, 'test/wasm/damaged_build.cc'), '-o', path.join(out, `damaged-${damage}.wasm`)]);
  }
  const app = ['app.js', 'esModule', 'app.js'];
  const probe = ['probe.js', 'esModule', 'probe.mjs'];
  const services = [
    { name: 'main', modules: [app, ...wasm.map((file) => [file, 'wasm', file])] },
    { name: 'missing', modules: [probe, app] },
    { name: 'damaged', modules: [probe, app, ...wasm.map((file) => [file, 'wasm', 'empty.wasm'])] },
    { name: 'wrong', modules: [probe, app, ...wasm.map((file) => [file, 'wasm', 'wrong.wasm'])] },
    ...damagedBuilds(reference).map(({ damage }) => ({
      name: `damaged${damage}`,
      modules: [probe, app, ...wasm.map((file) => [file, 'wasm', `damaged-${damage}.wasm`])],
    })),
  ];
  for (const service of services) service.port = ports[service.name] = await freePort();
  const { default: binary, compatibilityDate } = require('workerd');
  fs.writeFileSync(path.join(out, 'config.capnp'), config(services, compatibilityDate));
  workerd = spawn(binary, ['serve', 'config.capnp'], { cwd: out, stdio: ['ignore', 'pipe', 'pipe'] });
  workerd.stdout.on('data', (data) => (log += data));
  workerd.stderr.on('data', (data) => (log += data));
  const exited = new Promise((resolve) => workerd.once('exit', (code, signal) => resolve(`workerd exited (${code ?? signal}): ${log}`)));
  // Up once every socket answers.
  let waiting = true;
  const up = (async () => {
    for (const service of services) {
      while (waiting) {
        try {
          await fetch(`http://127.0.0.1:${service.port}/`);
          break;
        } catch {
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      }
    }
  })();
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve(`workerd did not answer in 60 s: ${log}`), 60000)));
  const failed = await Promise.race([up.then(() => null), exited, late]);
  clearTimeout(timer);
  waiting = false;
  if (failed) throw new Error(failed);
});

test.after(() => {
  if (workerd && workerd.exitCode === null) workerd.kill();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test('workerd: the worker starts and the edge entry keeps the whole contract', async () => {
  const report = await ask('main', '/contract');
  assert.deepEqual(report.backend, { name: 'wasm', simd: true });
  checkContract(report);
});

test('workerd: the shared stream cases and combine give what Node.js works out', async () => {
  const report = await ask('main', '/streams');
  const want = expectedReport(reference);
  for (const [i, entry] of report.bytes.entries()) assert.deepEqual(entry, want.bytes[i], entry.label);
  assert.deepEqual(report, want);
  assert.deepEqual(await ask('main', '/combine'), [0xcbf43926, 0xe3069283]);
});

test('workerd: a 16 MiB request body streamed through the hash objects', async () => {
  const body = pseudoRandomBytes(16 * 1024 * 1024, 23);
  const got = await ask('main', '/hash', { method: 'POST', body });
  const crc32c = reference.crc32c(body);
  assert.deepEqual(got, {
    length: body.length,
    crc32: reference.crc32(body).toString(16).padStart(8, '0'),
    crc32c: Buffer.from(crc32c.toString(16).padStart(8, '0'), 'hex').toString('base64'),
    bytes: [...Buffer.from(crc32c.toString(16).padStart(8, '0'), 'hex')],
  });
});

test('workerd: hwcrc/storage over a request body, its verifying transform failing on a wrong checksum', async () => {
  const body = pseudoRandomBytes(1024 * 1024 + 3, 24);
  const crc32c = Buffer.from(reference.crc32c(body).toString(16).padStart(8, '0'), 'hex');
  for (const [expected, mismatch] of [[crc32c.toString('base64'), null], ['AAAAAA==', 'HWCRC_CHECKSUM_MISMATCH']]) {
    const got = await ask('main', '/storage', { method: 'POST', body, headers: { 'x-expected': expected } });
    assert.deepEqual(got, { aws: [...crc32c], gcs: crc32c.toString('base64'), full: crc32c.toString('base64'), mismatch });
  }
});

test('workerd: a missing, foreign or wrong build fails the import with HWCRC_NO_WASM', async () => {
  for (const [service, cause] of [
    ['missing', /hwcrc\.simd\.wasm is missing or does not load here \(.+\)$/],
    ['damaged', /the WebAssembly build has no scratch function$/],
    ['wrong', /the WebAssembly build gives wrong checksums$/],
  ]) {
    const got = await ask(service, '/');
    assert.equal(got.code, 'HWCRC_NO_WASM', `${service}: ${JSON.stringify(got)}`);
    assert.equal(got.name, 'Error', service);
    assert.match(got.message, cause, service);
    console.log(`${service}: ${got.message}`);
  }
});

test('workerd: a build that traps or grows its memory fails with HWCRC_NO_WASM, at import or at the call, and none hangs the import', async () => {
  for (const { damage, label, refused, report } of damagedBuilds(reference)) {
    const imported = await ask(`damaged${damage}`, '/');
    if (refused) {
      assert.equal(imported.code, refused.code, `${label}: ${JSON.stringify(imported)}`);
      assert.equal(imported.name, 'Error', label);
      assert.ok(imported.message.startsWith(refused.message), `${label}: ${imported.message}`);
      continue;
    }
    assert.deepEqual(imported, { loaded: 'function' }, label);
    if (report) assert.deepEqual(await ask(`damaged${damage}`, '/damaged'), report, label);
  }
});
