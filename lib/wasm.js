'use strict';
// The WebAssembly backend in Node.js: the build in wasm/ (made by
// scripts/build-wasm.js when the package is packed), checked against the
// SHA-256 recorded beside it, compiled and instantiated synchronously, with
// the JavaScript of lib/wasm-core.js around it. The SIMD128 build is taken
// where the runtime validates SIMD, the scalar one elsewhere.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { createBackend, simdSupported, wasmError } = require('./wasm-core.js');
const { requireWebAssembly } = require('./wasm-available.js');

const directory = path.join(__dirname, '..', 'wasm');
const rebuild = 'Rebuild it with: node scripts/build-wasm.js';

function withCause(error, cause) {
  Object.defineProperty(error, 'cause', { value: cause, writable: true, configurable: true });
  return error;
}

function readBuild(file) {
  let integrity;
  let bytes;
  try {
    integrity = JSON.parse(fs.readFileSync(path.join(directory, 'integrity.json'), 'utf8'));
    bytes = fs.readFileSync(path.join(directory, file));
  } catch (cause) {
    throw withCause(wasmError(`the WebAssembly build is missing or unreadable (${cause.message}). ${rebuild}`), cause);
  }
  const digest = `sha256-${crypto.createHash('sha256').update(bytes).digest('base64')}`;
  if (integrity[file] !== digest) {
    throw wasmError(`wasm/${file} is damaged: its SHA-256 is not the one recorded when it was built. ${rebuild}`);
  }
  return bytes;
}

// { exports: { crc32, crc32c }, info: { name: 'wasm', simd } }, or an Error
// with code HWCRC_NO_WASM. `simd` false forces the scalar build; the other
// options go to createBackend.
function loadWasm({ simd = simdSupported(), ...options } = {}) {
  // Without WebAssembly no build loads: no rebuild would help.
  requireWebAssembly();
  const file = simd ? 'hwcrc.simd.wasm' : 'hwcrc.wasm';
  const bytes = readBuild(file);
  let instance;
  try {
    instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  } catch (cause) {
    throw withCause(wasmError(`wasm/${file} does not load here (${cause.message}). ${rebuild}`), cause);
  }
  return { exports: createBackend(instance.exports, options), info: Object.freeze({ name: 'wasm', simd }) };
}

module.exports = { loadWasm };
