#!/usr/bin/env node
'use strict';
// npm pack's (and npm publish's) preparation of the main package, run by the
// `prepack` script: each step below in order, the first failure refusing the
// pack with one message. A step is a name and a function of the package root.
// The binaries are not in this package but in one package per platform
// (release/pack-release.js packs them all).
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

// mimalloc's source, which every binary links statically, as the tarball of
// Debian's source package with its licence beside it, so a source build
// needs no network and no package manager. The licence must be the one the
// notice file reproduces.
function mimallocSource(base) {
  const from = path.join(base, 'third_party', 'src');
  const to = path.join(base, 'third_party', 'mimalloc');
  const fetch = spawnSync('bash', [path.join(base, 'scripts', 'fetch-mimalloc.sh')], { encoding: 'utf8' });
  if (fetch.status !== 0) throw new Error(`cannot fetch mimalloc's source: ${(fetch.stderr || fetch.error?.message || '').trim()}`);
  const tarballs = fs.readdirSync(from).filter((name) => /^mimalloc_.*\.orig\.tar\./.test(name));
  if (tarballs.length !== 1) throw new Error(`expected one mimalloc source tarball in third_party/src, found ${tarballs.length}`);
  const [tarball] = tarballs;
  const listing = spawnSync('tar', ['-tf', path.join(from, tarball)], { encoding: 'utf8' });
  const licence = listing.stdout?.split('\n').find((name) => /^[^/]+\/LICENSE$/.test(name));
  if (!licence) throw new Error(`${tarball} holds no LICENSE`);
  const text = spawnSync('tar', ['-xOf', path.join(from, tarball), licence], { encoding: 'utf8' }).stdout;
  const notice = fs.readFileSync(path.join(base, 'THIRD-PARTY-NOTICES.md'), 'utf8');
  if (!text || !notice.includes(text.trim())) {
    throw new Error(`mimalloc's licence in ${tarball} is not the one THIRD-PARTY-NOTICES.md reproduces; update the notice`);
  }
  fs.rmSync(to, { recursive: true, force: true });
  fs.mkdirSync(to, { recursive: true });
  fs.copyFileSync(path.join(from, tarball), path.join(to, tarball));
  fs.writeFileSync(path.join(to, 'LICENSE'), text);
}

// The WebAssembly fallback, built fresh from the same sources (its build
// reports on stderr, so npm pack's standard output stays the tarball's name).
function webAssembly(base) {
  const build = spawnSync(process.execPath, [path.join(base, 'install', 'build-wasm.js')], {
    stdio: ['ignore', process.stderr, process.stderr],
  });
  if (build.error) throw new Error(`cannot run the WebAssembly build: ${build.error.message}`);
  if (build.status !== 0) throw new Error(`the WebAssembly build failed (exit status ${build.status})`);
}

const STEPS = [
  ["mimalloc's source", mimallocSource],
  ['WebAssembly build', webAssembly],
];

for (const [name, step] of STEPS) {
  try {
    step(root);
  } catch (error) {
    console.error(`hwcrc: npm pack refused (${name}): ${error.message}`);
    process.exit(1);
  }
}
