'use strict';
// hwcrc in the frameworks' own builds, with no configuration of theirs for
// it: the app-router Next.js app of test/fixtures/frameworks (a server page
// and a 'use client' page, both importing hwcrc) built by Turbopack and by
// webpack, served by `next start` (the server page from the native module,
// the client page from WebAssembly in headless Chromium), and built with
// output: 'standalone', moved away from the project and run there; then a
// vite SSR build with vite's defaults. A standalone build whose hwcrc files
// are gone fails with the one error that says what to do.
// Run by test/suites/78-frameworks.js, which names the installed project
// (HWCRC_FRAMEWORKS_PROJECT: the fixture with its node_modules and hwcrc
// staged into them).
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { freePort } = require('../shared/free-port.js');

const project = process.env.HWCRC_FRAMEWORKS_PROJECT;
if (!project || !fs.existsSync(path.join(project, 'node_modules', 'next'))) {
  throw new Error('HWCRC_FRAMEWORKS_PROJECT names no installed project (test/suites/78-frameworks.js stages it)');
}
const bin = (name) => path.join(project, 'node_modules', '.bin', name);
const CHECK = { crc32: 0xcbf43926, crc32c: 0xe3069283 };

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-frameworks-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

function childEnv(extra = {}) {
  const env = { ...process.env, NEXT_TELEMETRY_DISABLED: '1', ...extra };
  for (const name of ['HWCRC_BINARY', 'HWCRC_BACKEND', 'HWCRC_ADDON', 'LIBC', 'NODE_OPTIONS', 'NODE_ENV']) delete env[name];
  return env;
}

function build(args, env = {}) {
  fs.rmSync(path.join(project, '.next'), { recursive: true, force: true });
  const done = spawnSync(bin('next'), ['build', ...args], { cwd: project, env: childEnv(env), encoding: 'utf8', timeout: 300000 });
  assert.equal(done.status, 0, `next build ${args.join(' ')}:\n${done.stdout}${done.stderr}`);
  return `${done.stdout}${done.stderr}`;
}

function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString('utf8') }));
    }).on('error', reject);
  });
}

// Starts a server (in a process group of its own, so that next start's
// worker goes with it), waits until it answers, runs fn(base URL), stops it.
async function serving(command, args, { cwd, env = {} }, fn) {
  const port = await freePort();
  const child = spawn(command, args, {
    cwd, env: childEnv({ PORT: String(port), HOSTNAME: '127.0.0.1', ...env }), detached: true, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  try {
    for (let tries = 0; ; tries++) {
      if (child.exitCode !== null) throw new Error(`${command} exited (${child.exitCode}):\n${output}`);
      try {
        await get(`${base}/favicon.ico`);
        break;
      } catch (error) {
        if (tries > 600) throw new Error(`${command} does not answer: ${error.message}\n${output}`, { cause: error });
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    return await fn(base, () => output);
  } finally {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await exited;
  }
}

// The report a page renders into <pre id="report">, as the server sent it.
async function serverReport(url) {
  const { status, body } = await get(url);
  assert.equal(status, 200, body.slice(0, 2000));
  const match = /<pre id="report">([^<]*)<\/pre>/.exec(body);
  assert.ok(match, body.slice(0, 2000));
  return JSON.parse(match[1].replaceAll('&quot;', '"').replaceAll('&amp;', '&'));
}

// The client page's report, made in headless Chromium after hydration.
async function browserReport(url) {
  const puppeteer = require('puppeteer-core');
  const { findChromium } = require('../browser/chromium.js');
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args, userDataDir: fs.mkdtempSync(path.join(scratch, 'profile-')) });
  try {
    const tab = await browser.newPage();
    const errors = [];
    tab.on('pageerror', (error) => errors.push(error.message));
    await tab.goto(url);
    await tab.waitForFunction("document.getElementById('report')?.textContent.startsWith('{')", { timeout: 60000 })
      .catch((error) => assert.fail(`${error.message}; page errors: ${errors.join('; ') || 'none'}`));
    return JSON.parse(await tab.evaluate("document.getElementById('report').textContent"));
  } finally {
    await browser.close();
  }
}

// The standalone folder with its static files, as deployed, moved out of
// the project; the project's node_modules are out of reach while it runs.
function moveStandalone(name) {
  const dir = path.join(scratch, name);
  fs.cpSync(path.join(project, '.next', 'standalone'), dir, { recursive: true, verbatimSymlinks: true });
  fs.cpSync(path.join(project, '.next', 'static'), path.join(dir, '.next', 'static'), { recursive: true });
  return dir;
}

async function withoutProjectModules(fn) {
  const modules = path.join(project, 'node_modules');
  fs.renameSync(modules, `${modules}.away`);
  try {
    return await fn();
  } finally {
    fs.renameSync(`${modules}.away`, modules);
  }
}

for (const [bundler, args] of [['Turbopack', []], ['webpack', ['--webpack']]]) {
  test(`next build (${bundler}), next start: the server page native, the client page WebAssembly`, async () => {
    const log = build(args);
    assert.match(log, bundler === 'Turbopack' ? /\(Turbopack\)/ : /\(webpack\)/);
    await serving(bin('next'), ['start'], { cwd: project }, async (base) => {
      assert.deepEqual(await serverReport(`${base}/`), { backend: 'native', ...CHECK });
      assert.deepEqual(await browserReport(`${base}/client`), { backend: 'wasm', ...CHECK });
    });
  });

  test(`next build (${bundler}), output: 'standalone': the folder, moved, runs natively; without hwcrc's files, one error says what to do`,
    async () => {
      build(args, { FIXTURE_STANDALONE: '1' });
      const dir = moveStandalone(`standalone-${bundler}`);
      await withoutProjectModules(() => serving(process.execPath, ['server.js'], { cwd: dir }, async (base) => {
        assert.deepEqual(await serverReport(`${base}/`), { backend: 'native', ...CHECK });
        // The client page is rendered on the server too, hwcrc with it.
        assert.equal((await get(`${base}/client`)).status, 200);
      }));

      // The traced package taken away: the page fails, and the server logs why.
      fs.rmSync(path.join(dir, 'node_modules', 'hwcrc'), { recursive: true });
      fs.rmSync(path.join(dir, 'node_modules', '@hwcrc'), { recursive: true });
      await withoutProjectModules(() => serving(process.execPath, ['server.js'], { cwd: dir }, async (base, output) => {
        assert.equal((await get(`${base}/`)).status, 500);
        const log = output();
        assert.match(log, /code: 'HWCRC_NO_WASM'/, log);
        assert.match(log, /hwcrc is bundled: keep it external to the bundle \(Next\.js: serverExternalPackages: \['hwcrc'\] in next\.config\.js\)/, log);
        assert.match(log, /\/node_modules\/hwcrc: not found, nor in a node_modules folder above it\n/, log);
        assert.doesNotMatch(log, /WebAssembly build is missing[^\n]*hwcrc is bundled/, 'the advice is given once');
        assert.doesNotMatch(log, /build-wasm|npx hwcrc-build/, log);
      }));
    });
}

test('vite build --ssr with the defaults: the server build runs natively, from node_modules', () => {
  const dist = path.join(project, 'vite', 'dist');
  fs.rmSync(dist, { recursive: true, force: true });
  const built = spawnSync(bin('vite'), ['build', '--ssr', 'vite/entry-server.mjs', '--outDir', dist, '--logLevel', 'warn'],
    { cwd: project, env: childEnv(), encoding: 'utf8', timeout: 120000 });
  assert.equal(built.status, 0, `${built.stdout}${built.stderr}`);
  assert.equal(built.stderr, '');
  const [output] = fs.readdirSync(dist);
  assert.match(fs.readFileSync(path.join(dist, output), 'utf8'), /from "hwcrc"/, 'vite keeps hwcrc external for SSR by default');
  const ran = spawnSync(process.execPath, [path.join(project, 'vite', 'run.mjs')], { cwd: scratch, env: childEnv(), encoding: 'utf8' });
  assert.equal(ran.status, 0, ran.stderr);
  assert.deepEqual(JSON.parse(ran.stdout), { backend: 'native', ...CHECK });
});
