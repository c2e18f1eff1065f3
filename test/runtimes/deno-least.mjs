// The package under Deno with only the permissions docs/runtimes.md gives it:
//   native       --allow-read=<node_modules> --allow-ffi=<node_modules>/@hwcrc
//   wasm         --allow-read=<node_modules>
//   wasm-chosen  --allow-read=<node_modules> --allow-env=HWCRC_BACKEND, with HWCRC_BACKEND=wasm
// It prints one line: "ok <backend>" once the backend is the one the set
// gives and its checksums of random slices match a bitwise reference, or
// throws. The environment is not readable in the first two: the package
// must take every variable as unset, not fail.
//   deno run <permissions> test/runtimes/deno-least.mjs native|wasm|wasm-chosen
import { createRequire } from 'node:module';

const mode = globalThis.Deno.args[0];
const warnings = [];
globalThis.process.on('warning', (warning) => warnings.push(warning));
const require = createRequire(import.meta.url);
const { crc32, crc32c } = require('hwcrc');
const backend = require('hwcrc/backend');
// Staged beside this file in the package, so reading node_modules covers it.
const { reference } = require('../shared/reference.js');

const data = crypto.getRandomValues(new Uint8Array(1 << 16));
for (let i = 0; i < 200; i++) {
  const offset = Math.floor(Math.random() * data.length);
  const view = data.subarray(offset, offset + Math.floor(Math.random() * 5000));
  if (crc32(view) !== reference.crc32(view) || crc32c(view) !== reference.crc32c(view)) {
    throw new Error(`${backend.name}: a wrong checksum at offset ${offset}, length ${view.length}`);
  }
}
const wanted = mode === 'native' ? 'native' : 'wasm';
if (backend.name !== wanted) throw new Error(`${mode}: the ${backend.name} backend runs, not ${wanted}`);
// Let the warnings of the first require arrive.
await new Promise((resolve) => setTimeout(resolve, 0));
const fallback = warnings.filter((w) => w.code === 'HWCRC_FALLBACK');
// Without FFI the binary cannot load, and the package says so once; asked
// for WebAssembly, or on the native module, it says nothing.
if (fallback.length !== (mode === 'wasm' ? 1 : 0)) {
  throw new Error(`${mode}: ${fallback.length} HWCRC_FALLBACK warnings: ${fallback.map((w) => w.message).join('; ')}`);
}
console.log(`ok ${backend.name}`);
