'use strict';
// The package in the frameworks' builds, as a user installs it and with no
// configuration of theirs for it: Next.js (Turbopack and webpack, next start
// and output: 'standalone') and vite SSR (test/frameworks). The project is
// test/fixtures/frameworks: its next, react and vite come from the registry
// by `npm ci` of its own lockfile, once per lockfile, into
// build/frameworks/<lockfile digest>/ (every build of the suite shares that
// install); hwcrc is staged into it from `npm pack` of this checkout, with a
// linux-x64 platform package holding the host build.
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { suite, step, fail, run, needTools, needPackages, build, repo, locked } = require('../harness');
const { packCheckout, unpack } = require('../harness/stage');

for (const name of ['HWCRC_BINARY', 'HWCRC_BACKEND', 'HWCRC_ADDON']) delete process.env[name];

const fixture = path.join(repo, 'test/fixtures/frameworks');
const SOURCES = ['app', 'vite', 'next.config.js'];

// The fixture's packages, installed once for its lockfile.
async function installed() {
  const lock = fs.readFileSync(path.join(fixture, 'package-lock.json'));
  const digest = crypto.createHash('sha256').update(lock).digest('hex').slice(0, 16);
  const project = path.join(repo, 'build/frameworks', digest);
  const done = path.join(project, '.installed');
  if (fs.existsSync(done)) return project;
  step(`npm ci of test/fixtures/frameworks into build/frameworks/${digest}`);
  fs.rmSync(project, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  for (const file of ['package.json', 'package-lock.json']) fs.copyFileSync(path.join(fixture, file), path.join(project, file));
  await run('npm', ['ci', '--ignore-scripts', '--no-audit', '--no-fund'], { cwd: project, log: 'build/frameworks-install.log', name: 'npm ci of the frameworks fixture' });
  fs.writeFileSync(done, '');
  return project;
}

// hwcrc as npm installs it: the packed tarball unpacked into node_modules,
// and the platform package for this machine beside it.
async function stageHwcrc(project) {
  const { manifest } = require(path.join(repo, 'release/platform-package.js'));
  const { PLATFORMS } = require(path.join(repo, 'lib/backend/platforms.js'));
  const { version } = JSON.parse(fs.readFileSync(path.join(repo, 'package.json'), 'utf8'));
  const packed = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-frameworks-pack-'));
  try {
    await unpack(await packCheckout(packed), path.join(project, 'node_modules/hwcrc'));
  } finally {
    fs.rmSync(packed, { recursive: true, force: true });
  }
  const row = PLATFORMS.find((r) => r.name === 'linux-x64');
  const platform = path.join(project, 'node_modules', row.package);
  fs.rmSync(platform, { recursive: true, force: true });
  fs.mkdirSync(platform, { recursive: true });
  fs.writeFileSync(path.join(platform, 'package.json'), `${JSON.stringify(manifest(row, version), null, 2)}\n`);
  fs.copyFileSync(path.join(repo, 'build/Release/hwcrc.node'), path.join(platform, 'hwcrc.node'));
}

suite('78-frameworks', async () => {
  needTools('clang++', 'wasm-ld', 'chromium', 'npm', 'tar');
  needPackages('puppeteer-core');
  if (process.platform !== 'linux' || process.arch !== 'x64') fail('written for linux-x64 glibc');
  await build.host();
  await build.wasm();
  // One run at a time builds in the shared install.
  await locked('frameworks', async () => {
    const project = await installed();
    for (const entry of [...SOURCES, '.next']) fs.rmSync(path.join(project, entry), { recursive: true, force: true });
    for (const entry of SOURCES) fs.cpSync(path.join(fixture, entry), path.join(project, entry), { recursive: true });
    step('hwcrc staged from npm pack');
    await stageHwcrc(project);
    step('Next.js and vite builds');
    await run(process.execPath, ['--test', '--test-reporter=tap', 'test/frameworks/'], {
      env: { HWCRC_FRAMEWORKS_PROJECT: project }, log: 'build/frameworks.log',
    });
    console.log(fs.readFileSync(path.join(repo, 'build/frameworks.log'), 'utf8').split('\n')
      .filter((line) => /^(not )?ok |^# (pass|fail|duration)/.test(line.trim())).join('\n'));
  });
});
