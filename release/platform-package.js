'use strict';
// The folder of one platform package, npm/<name>/, made from its row of
// lib/backend/platforms.js and the main package's version: package.json, a README,
// the licence, the notice of the third-party code that every binary links
// (mimalloc) and (from release/prebuild.js) the binary. Nothing in npm/ is
// kept by hand, so a new row or a new version needs no edit here.
const fs = require('node:fs');
const path = require('node:path');
const { BINARY } = require('../lib/backend/platforms.js');

const root = path.resolve(__dirname, '..');
const NOTICE = 'THIRD-PARTY-NOTICES.md';
const main = () => JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));

function platformDir(row, base = root) {
  return path.join(base, 'npm', row.name);
}

function binaryPath(row, base = root) {
  return path.join(platformDir(row, base), BINARY);
}

function describe(row) {
  const system = { linux: 'Linux', win32: 'Windows' }[row.os] ?? row.os;
  return `${system} ${row.cpu}${row.libc ? ` (${row.libc})` : ''}`;
}

// No scripts, no dependencies: the package manager picks it by os, cpu and
// libc, and the main package's loader finds the binary in it.
function manifest(row, version) {
  const pkg = main();
  const json = {
    name: row.package,
    version,
    description: `The hwcrc native module for ${describe(row)}`,
    license: pkg.license,
    type: 'commonjs',
    os: [row.os],
    cpu: [row.cpu],
  };
  if (row.libc) json.libc = [row.libc];
  json.files = [BINARY, NOTICE];
  // Yarn's PnP linker keeps packages in zip archives; a binary must be on disk.
  json.preferUnplugged = true;
  if (pkg.engines) json.engines = pkg.engines;
  return json;
}

function writePlatformPackage(row, base = root) {
  const dir = platformDir(row, base);
  fs.mkdirSync(dir, { recursive: true });
  const version = main().version;
  fs.writeFileSync(path.join(dir, 'package.json'), `${JSON.stringify(manifest(row, version), null, 2)}\n`);
  fs.writeFileSync(path.join(dir, 'README.md'),
    `# ${row.package}\n\nThe native binary of the hwcrc package for ${describe(row)}. ` +
    'Install `hwcrc`, which lists this package in its `optionalDependencies`; the package manager installs the one ' +
    'that fits the platform.\n');
  fs.copyFileSync(path.join(root, 'LICENSE'), path.join(dir, 'LICENSE'));
  fs.copyFileSync(path.join(root, NOTICE), path.join(dir, NOTICE));
  return dir;
}

// The main package's optionalDependencies: every row, at the main version.
function optionalDependencies(platforms, version) {
  return Object.fromEntries(platforms.map((row) => [row.package, version]));
}

module.exports = { platformDir, binaryPath, manifest, writePlatformPackage, optionalDependencies };
