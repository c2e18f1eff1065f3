#!/usr/bin/env node
'use strict';
// Builds the WebAssembly fallback from the portable C++ kernels into wasm/:
//   hwcrc.wasm           scalar, for any WebAssembly runtime
//   hwcrc.simd.wasm      the same sources with SIMD128, taken where it validates
//   integrity.json       the SHA-256 of each, checked before Node loads one
//   core.mjs             lib/backend/wasm-core.js, lib/backend/wasm-available.js and
//                        lib/short-input.js (with lib/polynomials.js) as one ES
//                        module, for the browser and edge entries
//   instance.browser.mjs the browser module: the binaries embedded, only the
//                        one the runtime validates decoded and instantiated
// (The edge entry, lib/web/edge.mjs, imports the binaries themselves as modules.)
// Each binary is checked before it is kept: it must import nothing, export
// exactly the interface lib/backend/wasm-core.js uses, and give the check values.
//   node install/build-wasm.js [--out-dir DIR]
// The compiler is clang++ (or $HWCRC_WASM_CXX) with wasm-ld on PATH; the
// C headers come from Debian's wasi-libc (or $HWCRC_WASI_INCLUDE). It reports
// on stderr, so `npm pack`'s stdout stays the tarball's name.
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const { createBackend } = require('../lib/backend/wasm-core.js');
let outDir = path.join(root, 'wasm');
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i++) {
  if (argv[i] === '--out-dir') outDir = path.resolve(argv[++i]);
  else fail(`unknown option ${argv[i]}`);
}

function fail(message) {
  console.error(`build-wasm: ${message}`);
  process.exit(1);
}

const cxx = process.env.HWCRC_WASM_CXX || 'clang++';
const wasiInclude = process.env.HWCRC_WASI_INCLUDE || '/usr/include/wasm32-wasi';
if (!fs.existsSync(path.join(wasiInclude, 'string.h'))) {
  fail(`no WebAssembly C headers in ${wasiInclude} (Debian: wasi-libc; scripts/setup-system.sh installs it)`);
}

const sources = ['src/checksum/crc_table.cc', 'src/checksum/crc_sparse.cc', 'src/module/wasm_entry.cc'];
// Freestanding: no C or C++ runtime is linked, so anything that would call
// into one fails to link instead of becoming an import.
const flags = [
  '--target=wasm32',
  '-std=c++20',
  // As fast as -O3 here (the kernels are written unrolled), at half the size.
  '-Os',
  '-isystem',
  wasiInclude,
  '-Isrc',
  '-nostdlib',
  '-fno-exceptions',
  '-fno-rtti',
  '-fno-threadsafe-statics',
  '-Wall',
  '-Wextra',
  '-Wpedantic',
  '-Werror',
  '-Wshadow',
  '-Wconversion',
  '-Wno-sign-conversion',
  '-Wl,--no-entry',
  '-Wl,--strip-all',
  '-Wl,-z,stack-size=4096',
];

const variants = [
  { file: 'hwcrc.wasm', extra: [] },
  { file: 'hwcrc.simd.wasm', extra: ['-msimd128'] },
];

const EXPORTS = ['memory', 'scratch', 'scratch_size', 'crc32_update', 'crc32c_update'];

// No imports, the interface the backend uses, and right checksums through
// the backend's own start-up check (the check values, and a long input
// through the kernels' reduction against a table loop).
function check(bytes, file) {
  const module = new WebAssembly.Module(bytes);
  const imports = WebAssembly.Module.imports(module);
  if (imports.length) fail(`${file} imports ${imports.map((i) => `${i.module}.${i.name}`).join(', ')}`);
  const names = WebAssembly.Module.exports(module).map((e) => e.name);
  if (names.join() !== EXPORTS.join()) fail(`${file} exports ${names.join(', ')}, not ${EXPORTS.join(', ')}`);
  try {
    createBackend(new WebAssembly.Instance(module, {}).exports);
  } catch (error) {
    fail(`${file}: ${error.message}`);
  }
}

fs.mkdirSync(outDir, { recursive: true });
const integrity = {};
const built = {};
for (const { file, extra } of variants) {
  const output = path.join(outDir, file);
  const r = spawnSync(cxx, [...flags, ...extra, ...sources, '-o', output], { cwd: root, stdio: 'inherit' });
  if (r.error) fail(`cannot run ${cxx}: ${r.error.message} (scripts/setup-system.sh installs clang and lld)`);
  if (r.status !== 0) fail(`${cxx} failed for ${file}`);
  const bytes = fs.readFileSync(output);
  check(bytes, file);
  integrity[file] = `sha256-${crypto.createHash('sha256').update(bytes).digest('base64')}`;
  built[file] = bytes;
}
fs.writeFileSync(path.join(outDir, 'integrity.json'), `${JSON.stringify(integrity, null, 2)}\n`);

// The ES modules. The core files are CommonJS (Node requires them as they
// are), so here each runs inside a function that gives it a `module` of its
// own and a `require` that answers with the exports of the files wrapped
// before it, named as its source names them. A require of anything else
// stops the build, so no file reaches the module half wired.
const coreFiles = [
  ['lib/polynomials.js', []],
  ['lib/short-input.js', ['withShortInputs', 'LIMITS']],
  ['lib/backend/wasm-core.js', ['createBackend', 'simdSupported', 'wasmError']],
  ['lib/backend/wasm-available.js', ['requireWebAssembly']],
];
const moduleIds = new Map();
function wrapped(file, names) {
  const source = fs.readFileSync(path.join(root, file), 'utf8');
  const id = `${path.basename(file, '.js').replace(/\W/g, '_')}_module`;
  const required = [];
  for (const [, request] of source.matchAll(/\brequire\('([^']+)'\)/g)) {
    const target = path.posix.join(path.posix.dirname(file), request);
    if (!moduleIds.has(target)) fail(`${file} requires ${request}, which core.mjs does not hold before it`);
    required.push(`${JSON.stringify(request)}: ${moduleIds.get(target)}.exports`);
  }
  moduleIds.set(file, id);
  return `const ${id} = { exports: {} };
(function (module, require) {
${source}
})(${id}, (request) => ({${required.length ? ` ${required.join(', ')} ` : ''}})[request]);
${names.length ? `export const { ${names.join(', ')} } = ${id}.exports;\n` : ''}`;
}
const core = `// Made by install/build-wasm.js from ${coreFiles.map(([file]) => file).join(', ')};
// edit those, not this.
${coreFiles.map(([file, names]) => wrapped(file, names)).join('\n')}`;
fs.writeFileSync(path.join(outDir, 'core.mjs'), core);

// Both binaries are in the module as base64; only the string of the one this
// runtime validates is decoded.
const browser = `// Made by install/build-wasm.js from the WebAssembly build; edit that, not
// this.
import { createBackend, simdSupported, requireWebAssembly } from './core.mjs';

requireWebAssembly();
const simd = simdSupported();
const text = atob(simd ? ${JSON.stringify(built['hwcrc.simd.wasm'].toString('base64'))}
  : ${JSON.stringify(built['hwcrc.wasm'].toString('base64'))});
const binary = new Uint8Array(text.length);
for (let i = 0; i < text.length; i++) binary[i] = text.charCodeAt(i);
const { instance } = await WebAssembly.instantiate(binary, {});
export const backend = createBackend(instance.exports);
export const info = Object.freeze({ name: 'wasm', simd });
`;
fs.writeFileSync(path.join(outDir, 'instance.browser.mjs'), browser);
console.error(`build-wasm: ${Object.keys(built).join(', ')}, core.mjs and instance.browser.mjs in ${path.relative(root, outDir) || '.'}`);
