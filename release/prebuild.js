#!/usr/bin/env node
'use strict';
// Builds the prebuilt binaries, one per row of lib/backend/platforms.js, each into its
// platform package's folder, npm/<name>/hwcrc.node, stripped, with the
// package's generated package.json beside it; then checks every binary built
// (release/check-artifacts.js). Runs on a Linux x86_64 glibc machine set up
// by scripts/setup-system.sh; each builds as install/build.js --target <name>,
// from its entry in release/targets.js.
//   node release/prebuild.js [--only linux-arm64-musl,...]   (platform names)
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { ARTIFACTS } = require('./artifacts.js');
const { writePlatformPackage } = require('./platform-package.js');

const root = path.resolve(__dirname, '..');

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
  const unknown = [...(only ?? [])].filter((name) => !ARTIFACTS.some((a) => a.name === name));
  if (unknown.length) throw new Error(`--only names no platform: ${unknown.join(', ')}; one of: ${ARTIFACTS.map((a) => a.name).join(', ')}`);
  const chosen = ARTIFACTS.filter((a) => !only || only.has(a.name));

  const checks = [];
  for (const artifact of chosen) {
    // Separate build folders from the development builds, so a prebuild
    // never replaces build/Release.
    const buildDir = `build/cmake-prebuild-${artifact.name}`;
    const outputDir = `build/prebuild-${artifact.name}`;
    run(process.execPath, [path.join(root, 'install', 'build.js'), '--target', artifact.name,
      '--build-dir', buildDir, '--output-dir', outputDir]);
    writePlatformPackage(artifact.row);
    const out = path.join(root, artifact.out);
    // Symbols for debugging stay in the build folder; the shipped file
    // keeps only what loading needs. strip writes the time into a PE
    // header, unless SOURCE_DATE_EPOCH names one: 0, as the link writes.
    process.env.SOURCE_DATE_EPOCH ??= '0';
    run(artifact.target.strip, ['--strip-unneeded', '-o', out, path.join(root, outputDir, 'hwcrc.node')]);
    checks.push(`${out}:${artifact.name}`);
  }
  run(process.execPath, [path.join(__dirname, 'check-artifacts.js'), ...checks]);
}

try {
  main(process.argv.slice(2));
} catch (error) {
  console.error(`prebuild: ${error.message}`);
  process.exitCode = 1;
}
