'use strict';
// Runs an ES module in headless Chromium, as a browser user of the package
// would: esbuild bundles it with --platform=browser (so `hwcrc` resolves
// through the `browser` export condition), a server of our own on 127.0.0.1
// serves the page, and puppeteer-core drives Debian's chromium. The module
// sets `globalThis.report` (a JSON-able value) or `globalThis.failure`.
//
// Chromium is found on PATH, or named by HWCRC_CHROMIUM.
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const root = path.resolve(__dirname, '../..');

function findChromium() {
  if (process.env.HWCRC_CHROMIUM) return process.env.HWCRC_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('chromium is not on PATH (Debian: chromium; scripts/setup-system.sh installs it), or set HWCRC_CHROMIUM');
}

// The page's module bundled as a user's bundler would: `hwcrc` is a package
// in node_modules (a link to this repository), the peers come from ours
// (and from any other folders of packages a test names).
async function bundle(entry, work, nodePaths = []) {
  const esbuild = require('esbuild');
  const modules = path.join(work, 'node_modules');
  fs.mkdirSync(modules, { recursive: true });
  fs.symlinkSync(root, path.join(modules, 'hwcrc'));
  const result = await esbuild.build({
    entryPoints: [entry],
    bundle: true,
    platform: 'browser',
    format: 'esm',
    target: 'es2022',
    absWorkingDir: work,
    nodePaths: [path.join(root, 'node_modules'), ...nodePaths],
    write: false,
    logLevel: 'silent',
  });
  return result.outputFiles[0].text;
}

function serve(script) {
  const page = '<!doctype html><meta charset="utf-8"><title>hwcrc</title><script type="module" src="/page.js"></script>';
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/') res.writeHead(200, { 'content-type': 'text/html' }).end(page);
    else if (url.pathname === '/page.js') res.writeHead(200, { 'content-type': 'text/javascript' }).end(script);
    else res.writeHead(404).end();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function runInChromium(entry, { timeout = 120000, query = '', flags = [], nodePaths } = {}) {
  const puppeteer = require('puppeteer-core');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-browser-'));
  let server;
  let browser;
  try {
    const script = await bundle(entry, work, nodePaths);
    server = await serve(script);
    const args = [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...flags,
    ];
    // Chromium will not start as root with its sandbox on.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({
      executablePath: findChromium(),
      headless: true,
      args,
      userDataDir: path.join(work, 'profile'),
    });
    const tab = await browser.newPage();
    const errors = [];
    tab.on('pageerror', (error) => errors.push(error.message));
    await tab.goto(`http://127.0.0.1:${server.address().port}/${query}`);
    await tab
      .waitForFunction('globalThis.report !== undefined || globalThis.failure !== undefined', { timeout, polling: 100 })
      .catch((error) => {
        throw new Error(`the page did not finish: ${error.message}; page errors: ${errors.join('; ') || 'none'}`);
      });
    const { report, failure } = await tab.evaluate(() => ({ report: globalThis.report, failure: globalThis.failure }));
    if (failure !== undefined) throw new Error(`the page failed: ${failure}`);
    return { report, userAgent: await browser.version() };
  } finally {
    if (browser) await browser.close();
    if (server) server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

module.exports = { runInChromium, findChromium };
