#!/usr/bin/env node
'use strict';
// The release: every tarball into one folder, the main package's, the source
// package's (release/source-package.js) and one for each platform package of
// lib/backend/platforms.js.
//   node release/pack-release.js [--out DIR]     (npm run pack:release; DIR: build/release)
// It refuses, packing nothing, unless every platform's binary is in
// npm/<name>/hwcrc.node (npm run prebuilds) and passes its artifact check.
// The main package is packed by npm pack (its prepack adds mimalloc's source
// and the WebAssembly build), then packed again from what that tarball holds
// with optionalDependencies added: one entry a platform package, at the main
// package's own version. The repository's package.json does not list them,
// since npm ci refuses a dependency that no registry it reaches has.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { PLATFORMS } = require('../lib/backend/platforms.js');
const { ARTIFACTS } = require('./artifacts.js');
const { check } = require('./check-artifacts.js');
const { platformDir, writePlatformPackage, optionalDependencies } = require('./platform-package.js');
const { writeSourcePackage } = require('./source-package.js');

const root = path.resolve(__dirname, '..');

class Refusal extends Error {}

// npm pack of a folder into another, as its --json report (name, size, ...).
function npmPack(dir, destination, extra = []) {
  const npm = process.env.npm_execpath
    ? [process.execPath, [process.env.npm_execpath]]
    : [process.platform === 'win32' ? 'npm.cmd' : 'npm', []];
  const r = spawnSync(npm[0], [...npm[1], 'pack', '--json', '--pack-destination', destination, ...extra], {
    cwd: dir, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'], maxBuffer: 64 << 20,
  });
  if (r.error) throw new Error(`cannot run npm pack: ${r.error.message}`);
  if (r.signal) throw new Error(`npm pack in ${dir} was ended by ${r.signal}`);
  if (r.status !== 0) throw new Error(`npm pack in ${dir} failed (exit status ${r.status})`);
  const [report] = JSON.parse(r.stdout);
  return report;
}

function binaries() {
  const problems = [];
  for (const artifact of ARTIFACTS) {
    const file = path.join(root, artifact.out);
    if (!fs.existsSync(file)) {
      problems.push(`${artifact.out} is missing`);
      continue;
    }
    const failed = check(file, artifact.name);
    if (failed.length) {
      const more = failed.length > 1 ? ` (and ${failed.length - 1} more: npm run check-artifacts)` : '';
      problems.push(`${artifact.out} fails its check as ${artifact.name}: ${failed[0]}${more}`);
    }
  }
  if (problems.length) {
    throw new Refusal(`${problems.join('; ')}. Build them with npm run prebuilds`);
  }
}

function main(argv) {
  let out = path.join(root, 'build', 'release');
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--out') out = path.resolve(argv[++i]);
    else throw new Refusal(`unknown option ${argv[i]}; usage: pack-release.js [--out DIR]`);
  }
  binaries();
  const version = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8')).version;
  fs.mkdirSync(out, { recursive: true });
  for (const name of fs.readdirSync(out)) if (name.endsWith('.tgz')) fs.rmSync(path.join(out, name));

  const packed = [];
  for (const row of PLATFORMS) {
    writePlatformPackage(row);
    packed.push(npmPack(platformDir(row), out));
  }
  packed.push(npmPack(writeSourcePackage(), out));

  const stage = fs.mkdtempSync(path.join(out, 'stage-'));
  try {
    const first = npmPack(root, stage);
    const unpacked = path.join(stage, 'package');
    const tar = spawnSync('tar', ['-xzf', path.join(stage, first.filename), '-C', stage], { stdio: 'inherit' });
    if (tar.status !== 0) throw new Error(`cannot unpack ${first.filename}`);
    const manifestFile = path.join(unpacked, 'package.json');
    const manifest = JSON.parse(fs.readFileSync(manifestFile, 'utf8'));
    manifest.optionalDependencies = optionalDependencies(PLATFORMS, version);
    fs.writeFileSync(manifestFile, `${JSON.stringify(manifest, null, 2)}\n`);
    packed.unshift(npmPack(unpacked, out, ['--ignore-scripts']));
  } finally {
    fs.rmSync(stage, { recursive: true, force: true });
  }

  const kB = (bytes) => `${(bytes / 1000).toFixed(1)} kB`.padStart(10);
  for (const report of packed) {
    console.log(`${kB(report.size)} packed ${kB(report.unpackedSize)} unpacked ${String(report.entryCount).padStart(4)} files  ${report.filename}`);
  }
  console.log(`pack-release: ${packed.length} tarballs in ${path.relative(process.cwd(), out) || '.'}`);
}

try {
  main(process.argv.slice(2));
} catch (error) {
  console.error(error instanceof Refusal ? `hwcrc: pack:release refused: ${error.message}` : `pack-release: ${error.message}`);
  process.exitCode = 1;
}
