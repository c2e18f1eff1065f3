'use strict';
// The WebAssembly backend in Node.js: the build in wasm/ (made by
// install/build-wasm.js when the package is packed), checked against the
// SHA-256 recorded beside it, compiled and instantiated synchronously, with
// the JavaScript of wasm-core.js around it. The SIMD128 build is taken
// where the runtime validates SIMD, the scalar one elsewhere.
// In the package the build is <package>/wasm; bundled, it is the wasm/
// folder copied beside the bundle or the single executable, else the
// installed package's nearest above the bundle (host.js).
// Every file is read only if it is a regular file of a bounded size, so a
// FIFO or a device in its place is refused at once (binary-header.js).
const crypto = require('node:crypto');
const path = require('node:path');
const { packageRoot, bundleFolders, installedRoot, bundledAdvice } = require('./host.js');
const { readRegularFile } = require('./binary-header.js');
const { createBackend, simdSupported, wasmError } = require('./wasm-core.js');
const { requireWebAssembly } = require('./wasm-available.js');

// A build missing from the package is a damaged install (or a checkout
// not yet built); from a bundle, a file not copied.
const rebuild = () => (packageRoot() ? 'Rebuild it with: node install/build-wasm.js' : bundledAdvice());
const WASM_LIMIT = 16 * 1024 * 1024;
const INTEGRITY_LIMIT = 64 * 1024;

// The folder of the build: the package's wasm/, or, bundled, the first
// wasm/ beside the bundle that holds an integrity record, else the installed
// package's.
function directory() {
  const root = packageRoot();
  if (root) return path.join(root, 'wasm');
  const folders = bundleFolders().map((folder) => path.join(folder, 'wasm'));
  const installed = installedRoot();
  if (installed) folders.push(path.join(installed, 'wasm'));
  for (const folder of folders) {
    try {
      readRegularFile(path.join(folder, 'integrity.json'), INTEGRITY_LIMIT);
      return folder;
    } catch (error) {
      if (error.code !== 'ENOENT') return folder;
    }
  }
  return folders[0] ?? 'wasm';
}

// An option's value where `options` has it as its own property, never one
// inherited from a prototype (which anyone can add to).
function ownOption(options, key) {
  return options !== undefined && options !== null && Object.hasOwn(options, key) ? options[key] : undefined;
}

function withCause(error, cause) {
  Object.defineProperty(error, 'cause', { value: cause, writable: true, configurable: true });
  return error;
}

function readBuild(file) {
  const folder = directory();
  const record = path.join(folder, 'integrity.json');
  let reading = record;
  let text;
  let bytes;
  try {
    text = readRegularFile(record, INTEGRITY_LIMIT).toString('utf8');
    reading = path.join(folder, file);
    bytes = readRegularFile(reading, WASM_LIMIT);
  } catch (cause) {
    const what = cause.reason ? `${reading}: ${cause.reason}` : cause.message;
    throw withCause(wasmError(`the WebAssembly build is missing or unreadable (${what}). ${rebuild()}`), cause);
  }
  let integrity;
  try {
    integrity = JSON.parse(text);
  } catch (cause) {
    throw withCause(wasmError(`${record} is not valid JSON (${cause.message}). ${rebuild()}`), cause);
  }
  // An own property only: nothing inherited stands in for a digest.
  const recorded = integrity !== null && typeof integrity === 'object' && Object.hasOwn(integrity, file)
    ? integrity[file] : undefined;
  if (typeof recorded !== 'string') throw wasmError(`${record} records no SHA-256 for ${file}. ${rebuild()}`);
  const digest = `sha256-${crypto.createHash('sha256').update(bytes).digest('base64')}`;
  if (recorded !== digest) {
    throw wasmError(`wasm/${file} is damaged: its SHA-256 is not the one recorded when it was built. ${rebuild()}`);
  }
  return bytes;
}

// { exports: { crc32, crc32c }, info: { name: 'wasm', simd } }, or an Error
// with code HWCRC_NO_WASM. `simd` false forces the scalar build. Only the
// options' own properties count.
function loadWasm(options) {
  // Without WebAssembly no build loads: no rebuild would help.
  requireWebAssembly();
  const wanted = ownOption(options, 'simd');
  const simd = wanted === undefined ? simdSupported() : Boolean(wanted);
  const file = simd ? 'hwcrc.simd.wasm' : 'hwcrc.wasm';
  const bytes = readBuild(file);
  let instance;
  try {
    instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  } catch (cause) {
    throw withCause(wasmError(`wasm/${file} does not load here (${cause.message}). ${rebuild()}`), cause);
  }
  return { exports: createBackend(instance.exports), info: Object.freeze({ name: 'wasm', simd }) };
}

module.exports = { loadWasm };
