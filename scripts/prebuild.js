#!/usr/bin/env node
'use strict';
// Builds the prebuilt binaries, one per row of lib/backend/platforms.js, each into its
// platform package's folder, npm/<name>/hwcrc.node, stripped, with the
// package's generated package.json beside it; then checks every binary built
// (scripts/check-artifacts.js). Runs on a Linux x86_64 glibc machine set up
// by scripts/setup-system.sh; a row's `build` names the cross target.
//   node scripts/prebuild.js [--only linux-arm64-musl,...]   (a row's name, target or build)
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { PLATFORMS } = require('../lib/backend/platforms.js');
const { binaryPath, writePlatformPackage } = require('./platform-package.js');

const root = path.resolve(__dirname, '..');

// One artifact a row: what builds it, what checks it and where it goes
// (relative to the repository).
const ARTIFACTS = PLATFORMS.map((row) => ({
  row,
  build: row.build,
  check: row.target,
  out: path.relative(root, binaryPath(row)).split(path.sep).join('/'),
  strip: row.strip,
}));

function run(cmd, args) {
  const r = spawnSync(cmd, args, { stdio: 'inherit', cwd: root });
  if (r.error) throw new Error(`cannot run ${cmd}: ${r.error.message}`);
  if (r.signal) throw new Error(`${cmd} ${args.join(' ')} was ended by ${r.signal}`);
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} exited with ${r.status}`);
}

function main(argv) {
  let only = null;
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--only') only = new Set(argv[++i].split(','));
    else throw new Error(`unknown option ${argv[i]}`);
  }
  if (process.platform !== 'linux' || process.arch !== 'x64') {
    throw new Error(`the prebuilt binaries are made on linux-x64, not ${process.platform}-${process.arch}`);
  }
  const chosen = ARTIFACTS.filter((a) => !only || only.has(a.build) || only.has(a.check) || only.has(a.row.name));
  if (chosen.length === 0) throw new Error('--only matched no artifact');

  const checks = [];
  for (const artifact of chosen) {
    // Separate build folders from the development builds, so a prebuild
    // never replaces build/Release.
    const buildDir = `build/cmake-prebuild-${artifact.build}`;
    const outputDir = `build/prebuild-${artifact.build}`;
    run(process.execPath, [path.join(__dirname, 'build.js'), '--target', artifact.build,
      '--build-dir', buildDir, '--output-dir', outputDir]);
    writePlatformPackage(artifact.row);
    const out = path.join(root, artifact.out);
    // Symbols for debugging stay in the build folder; the shipped file
    // keeps only what loading needs. strip writes the time into a PE
    // header, unless SOURCE_DATE_EPOCH names one: 0, as the link writes.
    process.env.SOURCE_DATE_EPOCH ??= '0';
    run(artifact.strip, ['--strip-unneeded', '-o', out, path.join(root, outputDir, 'hwcrc.node')]);
    checks.push(`${out}:${artifact.check}`);
  }
  run(process.execPath, [path.join(__dirname, 'check-artifacts.js'), ...checks]);
}

// The release packing reads the table to refuse packing without every binary.
module.exports = { ARTIFACTS };

if (require.main === module) {
  try {
    main(process.argv.slice(2));
  } catch (error) {
    console.error(`prebuild: ${error.message}`);
    process.exitCode = 1;
  }
}
