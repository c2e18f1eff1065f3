'use strict';
// Every file the loader may read, each as one constant path from this
// folder, for the tools that copy an application's files into a deployment
// by reading its code (Next.js's output tracing: Turbopack's own, and nft
// under webpack): a bundle that holds this package reads them from the
// installed package (host.js), so its deployment must carry them. A tool
// copies those that exist. Nothing calls files(): it is read, not run.
// test/loader/bundle.test.js checks it against platforms.js.
const fs = require('node:fs');
const path = require('node:path');

function files(module) {
  fs.readFileSync(path.join(__dirname, '..', '..', 'package.json'));
  fs.readFileSync(path.join(__dirname, '..', '..', 'wasm', 'integrity.json'));
  fs.readFileSync(path.join(__dirname, '..', '..', 'wasm', 'hwcrc.wasm'));
  fs.readFileSync(path.join(__dirname, '..', '..', 'wasm', 'hwcrc.simd.wasm'));
  // The platform packages, beside this one (npm, Yarn, pnpm's store) or in
  // its own node_modules.
  process.dlopen(module, path.join(__dirname, '..', '..', '..', '@hwcrc', 'linux-x64', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', '..', '@hwcrc', 'linux-x64', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'linux-x64', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'linux-x64', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', '..', '@hwcrc', 'linux-x64-musl', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', '..', '@hwcrc', 'linux-x64-musl', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'linux-x64-musl', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'linux-x64-musl', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', '..', '@hwcrc', 'linux-arm64', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', '..', '@hwcrc', 'linux-arm64', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'linux-arm64', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'linux-arm64', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', '..', '@hwcrc', 'linux-arm64-musl', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', '..', '@hwcrc', 'linux-arm64-musl', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'linux-arm64-musl', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'linux-arm64-musl', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', '..', '@hwcrc', 'linux-arm', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', '..', '@hwcrc', 'linux-arm', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'linux-arm', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'linux-arm', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', '..', '@hwcrc', 'win32-x64', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', '..', '@hwcrc', 'win32-x64', 'package.json'));
  process.dlopen(module, path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'win32-x64', 'hwcrc.node'));
  fs.readFileSync(path.join(__dirname, '..', '..', 'node_modules', '@hwcrc', 'win32-x64', 'package.json'));
}

module.exports = { files };
