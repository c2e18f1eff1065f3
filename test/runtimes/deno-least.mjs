// The package under Deno with only the permissions docs/runtimes.md gives it
// for the layout it was installed in (npm's node_modules, Deno's
// node_modules/.deno, Deno's global cache), run from the project:
//   native       read and FFI: the native backend, no warning
//   wasm         read alone: WebAssembly, one HWCRC_FALLBACK warning (no FFI)
//   wasm-chosen  read and HWCRC_BACKEND=wasm with --allow-env=HWCRC_BACKEND:
//                WebAssembly, no warning
//   wasm-unseen  read of the package's own folder alone: WebAssembly, one
//                warning saying the platform package could not be looked for
// It prints one line: "ok <backend>" once the backend is the one the set
// gives and its checksums of random slices match a bitwise reference, or
// throws. The environment is not readable but in wasm-chosen: the package
// must take every variable as unset, not fail. The package comes by its
// name, as the project's dependency; the reference is a copy beside this
// file (reference.cjs), imported, so that it needs no read permission.
//   deno run <permissions> least/deno-least.mjs native|wasm|wasm-chosen|wasm-unseen
import { crc32, crc32c } from 'hwcrc';
import backend from 'hwcrc/backend';
import shared from './reference.cjs';

const { reference } = shared;
const mode = globalThis.Deno.args[0];
const warnings = [];
globalThis.process.on('warning', (warning) => warnings.push(warning));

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
const why = { wasm: /: does not load: Requires ffi access to /, 'wasm-unseen': /@hwcrc\/[a-z0-9-]+\/hwcrc\.node: cannot be looked for \(Requires read access to / }[mode];
if (fallback.length !== (why ? 1 : 0) || (why && !why.test(fallback[0].message))) {
  throw new Error(`${mode}: ${fallback.length} HWCRC_FALLBACK warnings: ${fallback.map((w) => w.message).join('; ')}`);
}
console.log(`ok ${backend.name}`);
