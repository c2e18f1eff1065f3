'use strict';
// The project's builds as the suites run them. Every build and packaging
// script is named here and nowhere else in the harness, so moving one changes
// only this file.
const path = require('node:path');
const { repo, run, locked } = require('./suite');

const scripts = {
  build: path.join(repo, 'install/build.js'),
  buildWasm: path.join(repo, 'install/build-wasm.js'),
  prebuild: path.join(repo, 'release/prebuild.js'),
  checkArtifacts: path.join(repo, 'release/check-artifacts.js'),
  packRelease: path.join(repo, 'release/pack-release.js'),
  artifacts: path.join(repo, 'release/artifacts.js'),
  targets: path.join(repo, 'release/targets.js'),
  bundleSize: path.join(repo, 'scripts/bundle-size.js'),
};

const node = process.execPath;

// The host module in build/Release, rebuilt incrementally under the host lock
// so no suite tests a stale binary or one half written by another suite.
function host() {
  return locked('host', () => run(node, [scripts.build], { log: 'build/host-build.log', name: 'the host build' }));
}

// The WebAssembly builds in wasm/, under the same lock.
function wasm() {
  return locked('host', () => run(node, [scripts.buildWasm], { log: 'build/wasm-build.log', name: 'the WebAssembly build' }));
}

// A build of its own through install/build.js: a cross target, the native
// tests, a sanitized module. Logged to a file whose tail is printed if it
// fails (log: false sends the output to the terminal).
//   name: a --target, a name of release/targets.js (null or 'host' for the host)
//   options: { tests, sanitize, debug, buildDir, outputDir, cmakeArgs, env, log }
function target(name, options = {}) {
  const args = [scripts.build];
  if (name && name !== 'host') args.push('--target', name);
  if (options.debug) args.push('--debug');
  if (options.tests) args.push('--tests');
  if (options.sanitize) args.push('--sanitize', options.sanitize);
  if (options.buildDir) args.push('--build-dir', options.buildDir);
  if (options.outputDir) args.push('--output-dir', options.outputDir);
  if (options.cmakeArgs && options.cmakeArgs.length) args.push('--', ...options.cmakeArgs);
  const buildDir = options.buildDir || `build/cmake-${name || 'host'}`;
  const log = options.log === false ? undefined : options.log || `${buildDir}.log`;
  return run(node, args, { env: options.env, log, name: `the ${name || 'host'} build in ${buildDir}` });
}

// The prebuilt binaries of every platform package (npm/*/hwcrc.node).
function prebuilds(options = {}) {
  return run(node, [scripts.prebuild, ...(options.args || [])], { env: options.env, log: options.log });
}

module.exports = { build: { host, wasm, target, prebuilds, scripts, node } };
