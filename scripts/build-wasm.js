#!/usr/bin/env node
'use strict';
// Builds the WebAssembly fallback from the portable C++ kernels into wasm/:
//   hwcrc.wasm           scalar, for any WebAssembly runtime
//   hwcrc.simd.wasm      the same sources with SIMD128, taken where it validates
//   integrity.json       the SHA-256 of each, checked before Node loads one
//   instance.browser.mjs the browser module: the binaries embedded, the JS
//                        backend of lib/wasm-core.js wrapped around them
// Each binary is checked before it is kept: it must import nothing, export
// exactly the interface lib/wasm-core.js uses, and give the check values.
//   node scripts/build-wasm.js [--out-dir DIR]
// The compiler is clang++ (or $HWCRC_WASM_CXX) with wasm-ld on PATH; the
// C headers come from Debian's wasi-libc (or $HWCRC_WASI_INCLUDE).
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const { createBackend } = require('../lib/wasm-core.js');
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
  '-O3',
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

// The browser module. The core is CommonJS (Node requires it as it is), so
// here it runs inside a function that gives it a `module` of its own.
const core = fs.readFileSync(path.join(root, 'lib/wasm-core.js'), 'utf8');
const browser = `// Made by scripts/build-wasm.js from lib/wasm-core.js and the WebAssembly
// build; edit those, not this.
const core = { exports: {} };
(function (module) {
${core}
})(core);
const { createBackend, simdSupported } = core.exports;

function decode(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const simd = simdSupported();
const binary = decode(simd ? ${JSON.stringify(built['hwcrc.simd.wasm'].toString('base64'))}
  : ${JSON.stringify(built['hwcrc.wasm'].toString('base64'))});
const { instance } = await WebAssembly.instantiate(binary, {});
export const backend = createBackend(instance.exports);
export const info = Object.freeze({ name: 'wasm', simd });
`;
fs.writeFileSync(path.join(outDir, 'instance.browser.mjs'), browser);
console.log(`build-wasm: ${Object.keys(built).join(', ')} and instance.browser.mjs in ${path.relative(root, outDir) || '.'}`);
