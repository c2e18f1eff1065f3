#!/usr/bin/env node
'use strict';
// Builds the prebuilt binaries that npm pack ships, one per platform and C
// library, and checks each of them:
//   prebuilds/linux-x64/hwcrc.napi.glibc.node     (the build machine's own)
//   prebuilds/linux-arm64/hwcrc.napi.glibc.node   (cross, GCC)
//   prebuilds/linux-arm64/hwcrc.napi.musl.node    (cross, clang and musl)
//   prebuilds/linux-arm/hwcrc.napi.glibc.node     (cross, GCC, armv7 hard float)
//   prebuilds/linux-x64/hwcrc.napi.musl.node      (clang and musl)
//   prebuilds/win32-x64/hwcrc.napi.node           (cross, MinGW-w64 GCC)
// Runs on a Linux x86_64 glibc machine set up by scripts/setup-system.sh.
//   node scripts/prebuild.js [--only linux-arm64-musl,...]
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

const ARTIFACTS = [
  { build: 'host', check: 'linux-x64-glibc', out: 'prebuilds/linux-x64/hwcrc.napi.glibc.node', strip: 'strip' },
  { build: 'linux-arm64-gnu', check: 'linux-arm64-glibc', out: 'prebuilds/linux-arm64/hwcrc.napi.glibc.node',
    strip: 'aarch64-linux-gnu-strip' },
  { build: 'linux-arm64-musl', check: 'linux-arm64-musl', out: 'prebuilds/linux-arm64/hwcrc.napi.musl.node',
    strip: 'aarch64-linux-gnu-strip' },
  { build: 'linux-arm-gnu', check: 'linux-arm-glibc', out: 'prebuilds/linux-arm/hwcrc.napi.glibc.node',
    strip: 'arm-linux-gnueabihf-strip' },
  { build: 'linux-x64-musl', check: 'linux-x64-musl', out: 'prebuilds/linux-x64/hwcrc.napi.musl.node', strip: 'strip' },
  { build: 'win32-x64', check: 'win32-x64', out: 'prebuilds/win32-x64/hwcrc.napi.node',
    strip: 'x86_64-w64-mingw32-strip' },
];

function run(cmd, args) {
  const r = spawnSync(cmd, args, { stdio: 'inherit', cwd: root });
  if (r.error) throw new Error(`cannot run ${cmd}: ${r.error.message}`);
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
  const chosen = ARTIFACTS.filter((a) => !only || only.has(a.build) || only.has(a.check));
  if (chosen.length === 0) throw new Error('--only matched no artifact');

  const checks = [];
  for (const artifact of chosen) {
    // Separate build folders from the development builds, so a prebuild
    // never replaces build/Release, which the loader prefers.
    const buildDir = `build/cmake-prebuild-${artifact.build}`;
    const outputDir = `build/prebuild-${artifact.build}`;
    run(process.execPath, [path.join(__dirname, 'build.js'), '--target', artifact.build,
      '--build-dir', buildDir, '--output-dir', outputDir]);
    const out = path.join(root, artifact.out);
    fs.mkdirSync(path.dirname(out), { recursive: true });
    // Symbols for debugging stay in the build folder; the shipped file
    // keeps only what loading needs.
    run(artifact.strip, ['--strip-unneeded', '-o', out, path.join(root, outputDir, 'hwcrc.node')]);
    checks.push(`${out}:${artifact.check}`);
  }
  run(process.execPath, [path.join(__dirname, 'check-artifacts.js'), ...checks]);
}

// npm pack reads the table to refuse packing without every binary.
module.exports = { ARTIFACTS };

if (require.main === module) {
  try {
    main(process.argv.slice(2));
  } catch (error) {
    console.error(`prebuild: ${error.message}`);
    process.exitCode = 1;
  }
}
