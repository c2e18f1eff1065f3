#!/usr/bin/env node
'use strict';
// Checks built binaries of the module, one target each. Linux, from the ELF
// data:
//   - ELF class and machine of the target, and its ABI flags where the machine
//     has more than one (32-bit Arm: EABI version 5, hard float);
//   - NEEDED names only the C library (for glibc also its dynamic loader,
//     which defines __tls_get_addr for the allocator's thread-local storage);
//   - napi_register_module_v1 is the only exported symbol;
//   - every import is a Node-API function of the version built against, or
//     is defined by the target's C library (with that symbol version, for
//     glibc); a link cannot check this, the Node-API side being the host's;
//   - no text relocations;
//   - glibc: no symbol version newer than GLIBC_FLOOR (release/targets.js);
//     musl: no symbol versions at all.
// Windows, from the PE headers (lib/backend/pe.js, the loader's reader):
//   - a PE32+ DLL for the target's machine, with ASLR (high entropy) and DEP;
//   - imports, delayed or not, only from KERNEL32, ADVAPI32 and the C
//     runtime: Node-API is never imported from a named host, since the
//     module binds it from the process that loads it;
//   - the functions it binds so (the names in its .napi section) are all
//     Node-API functions of the version built against;
//   - napi_register_module_v1 is the only export.
//
// The rules of each target are its `artifact` in release/targets.js.
//   node release/check-artifacts.js                  every npm/<name>/hwcrc.node of lib/backend/platforms.js
//   node release/check-artifacts.js FILE:TARGET ...  e.g. build/x/hwcrc.node:linux-arm64-musl
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { readImage, isPeError, DLL_CHARACTERISTICS, PE_MACHINES, machineName } = require('../lib/backend/pe.js');
const { ARTIFACTS } = require('./artifacts.js');
const { GLIBC_FLOOR, TARGETS } = require('./targets.js');

const root = path.resolve(__dirname, '..');
// The Node-API version the module is built against (read by CMake too).
const NAPI_VERSION = `v${JSON.parse(fs.readFileSync(path.join(root, 'cmake', 'node-api.json'), 'utf8')).version}`;
const FLOOR = GLIBC_FLOOR.split('.').map(Number);

// Symbols that GCC's start files (crtbeginS.o) reference weakly in every
// shared object; the loader leaves them null when nothing defines them.
const WEAK_START_FILE_SYMBOLS = new Set(['_ITM_deregisterTMCloneTable', '_ITM_registerTMCloneTable', '__gmon_start__']);

// The targets with artifact rules, each with whether it is a glibc build.
const RULES = Object.fromEntries(Object.entries(TARGETS).filter(([, t]) => t.artifact)
  .map(([name, t]) => [name, { ...t.artifact, glibc: t.glibcBase !== null }]));

function readelf(args, file) {
  try {
    return execFileSync('readelf', ['-W', ...args, file], { encoding: 'utf8', maxBuffer: 64 << 20 });
  } catch (error) {
    throw new Error(`readelf ${args.join(' ')} ${file} failed (is binutils installed?): ${error.message}`, { cause: error });
  }
}

// Dynamic symbols as { name, version, defaultVersion, bind, type, defined }.
function dynamicSymbols(file) {
  const symbols = [];
  for (const line of readelf(['--dyn-syms'], file).split('\n')) {
    const m = /^\s*\d+:\s+[0-9a-f]+\s+\d+\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s+(\S+)/.exec(line);
    if (!m) continue;
    const [, type, bind, ndx, full] = m;
    if (bind === 'LOCAL') continue;
    const at = full.indexOf('@');
    const name = at < 0 ? full : full.slice(0, at);
    const defaultVersion = full.includes('@@');
    const version = at < 0 ? null : full.slice(at + (defaultVersion ? 2 : 1)).replace(/\s*\(\d+\)$/, '');
    symbols.push({ name, version, defaultVersion, bind, type, defined: ndx !== 'UND' });
  }
  return symbols;
}

function header(file) {
  const text = readelf(['-h'], file);
  const field = (name) => (new RegExp(`^\\s*${name}:\\s*(.*)$`, 'm').exec(text) ?? [])[1]?.trim();
  return { class: field('Class'), type: field('Type'), machine: field('Machine'), flags: field('Flags') };
}

function dynamicSection(file) {
  const text = readelf(['-d'], file);
  const needed = [...text.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
  const textrel = /\(TEXTREL\)/.test(text) || /\(FLAGS\)[^\n]*\bTEXTREL\b/.test(text);
  const versioned = /\((VERNEED|VERSYM|VERDEF)\)/.test(text);
  return { needed, textrel, versioned };
}

function versionNumbers(version) {
  const m = /^GLIBC_(\d+)\.(\d+)(?:\.(\d+))?$/.exec(version);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3] ?? 0)] : null;
}

function newerThanFloor(version) {
  const v = versionNumbers(version);
  if (!v) return false;
  return v[0] > FLOOR[0] || (v[0] === FLOOR[0] && v[1] > FLOOR[1]);
}

// What the target's C library defines: name -> set of versions ('' for none).
const libraryCache = new Map();
function libraryDefinitions(target) {
  if (libraryCache.has(target)) return libraryCache.get(target);
  const defined = new Map();
  for (const library of RULES[target].libraries) {
    if (!fs.existsSync(library)) {
      throw new Error(`${library} is missing: run scripts/setup-system.sh (the target's C library is checked against it)`);
    }
    for (const symbol of dynamicSymbols(library)) {
      if (!symbol.defined) continue;
      if (!defined.has(symbol.name)) defined.set(symbol.name, new Set());
      defined.get(symbol.name).add(symbol.version ?? '');
    }
  }
  libraryCache.set(target, defined);
  return defined;
}

function nodeApiSymbols() {
  const { symbols } = require('node-api-headers');
  const list = symbols[NAPI_VERSION];
  return new Set([...list.js_native_api_symbols, ...list.node_api_symbols]);
}

function checkPe(file, spec) {
  let image;
  try {
    image = readImage(fs.readFileSync(file));
  } catch (error) {
    if (isPeError(error)) return [error.message];
    throw error;
  }
  const problems = [];
  if (image.machine !== PE_MACHINES[spec.cpu]) problems.push(`machine is ${machineName(image.machine)}, not ${spec.cpu}`);
  if (!image.dll) problems.push('is not a DLL');
  for (const [flag, bit] of Object.entries(DLL_CHARACTERISTICS)) {
    if ((image.dllCharacteristics & bit) === 0) problems.push(`lacks ${flag}`);
  }
  for (const [kind, list] of [['imports', image.imports], ['delay-imports', image.delayImports]]) {
    for (const { dll, functions } of list) {
      if (!spec.dlls.some((pattern) => pattern.test(dll))) {
        problems.push(`${kind} from ${dll} (${functions.slice(0, 3).join(', ')}), which is not the system or the C runtime`);
      }
    }
  }
  const napi = nodeApiSymbols();
  const section = image.sections.find((s) => s.name === spec.nodeApiSection);
  const bound = section ? section.data.toString('latin1').split('\0').filter(Boolean) : [];
  if (bound.length === 0) problems.push(`names no Node-API function in a ${spec.nodeApiSection} section`);
  for (const name of bound) {
    if (!napi.has(name)) problems.push(`binds ${JSON.stringify(name)}, which is not in Node-API ${NAPI_VERSION}`);
  }
  if (image.exports.length !== 1 || image.exports[0] !== 'napi_register_module_v1') {
    problems.push(`exports ${JSON.stringify(image.exports)}, not just napi_register_module_v1`);
  }
  return problems;
}

function check(file, target) {
  const spec = RULES[target];
  if (!spec) throw new Error(`unknown target ${target}; one of: ${Object.keys(RULES).join(', ')}`);
  if (!fs.existsSync(file)) return [`${file} does not exist (run npm run prebuilds)`];
  if (spec.format === 'pe') return checkPe(file, spec);
  const problems = [];

  const h = header(file);
  const elfClass = spec.elfClass ?? 'ELF64';
  if (h.class !== elfClass) problems.push(`ELF class is ${h.class}, not ${elfClass}`);
  if (!/^DYN\b/.test(h.type ?? '')) problems.push(`ELF type is ${h.type}, not a shared object`);
  if (h.machine !== spec.machine) problems.push(`machine is ${h.machine}, not ${spec.machine}`);
  if (spec.flags && !spec.flags.test(h.flags ?? '')) problems.push(`ELF flags are '${h.flags}', not ${spec.flags.source}`);

  const d = dynamicSection(file);
  if (!d.needed.includes(spec.needed[0])) problems.push(`NEEDED lacks ${spec.needed[0]}`);
  for (const name of d.needed) {
    if (!spec.needed.includes(name)) problems.push(`NEEDED names ${name}, which is not the C library`);
  }
  if (d.textrel) problems.push('has text relocations');
  if (!spec.glibc && d.versioned) problems.push('has symbol version sections; a musl build has none');

  const napi = nodeApiSymbols();
  const libc = libraryDefinitions(target);
  const symbols = dynamicSymbols(file);
  const exported = symbols.filter((s) => s.defined).map((s) => s.name);
  if (exported.length !== 1 || exported[0] !== 'napi_register_module_v1') {
    problems.push(`exports ${JSON.stringify(exported)}, not just napi_register_module_v1`);
  }
  for (const s of symbols.filter((x) => !x.defined)) {
    const label = s.version ? `${s.name}@${s.version}` : s.name;
    if (!spec.glibc && s.version) problems.push(`imports ${label}: a glibc symbol version in a musl build`);
    if (spec.glibc && s.version && newerThanFloor(s.version)) {
      problems.push(`imports ${label}, newer than GLIBC_${GLIBC_FLOOR}`);
    }
    if (napi.has(s.name)) {
      if (s.version) problems.push(`imports the Node-API function ${label} with a symbol version`);
      continue;
    }
    if (s.name.startsWith('napi_') || s.name.startsWith('node_api_')) {
      problems.push(`imports ${s.name}, which is not in Node-API ${NAPI_VERSION}`);
      continue;
    }
    const versions = libc.get(s.name);
    if (versions && (spec.glibc ? versions.has(s.version ?? '') : true)) continue;
    if (s.bind === 'WEAK' && WEAK_START_FILE_SYMBOLS.has(s.name)) continue;
    problems.push(
      versions
        ? `imports ${label}, but the C library defines it only as ${[...versions].join(', ')}`
        : `imports ${label}, which neither Node-API nor the target's C library defines`,
    );
  }
  return problems;
}

function main(argv) {
  const pairs = argv.length
    ? argv.map((arg) => {
        const at = arg.lastIndexOf(':');
        if (at < 0) throw new Error(`expected FILE:TARGET, got ${arg}`);
        return [arg.slice(0, at), arg.slice(at + 1)];
      })
    : ARTIFACTS.map((a) => [path.join(root, a.out), a.name]);
  let failed = false;
  for (const [file, target] of pairs) {
    const problems = check(file, target);
    const shown = path.relative(process.cwd(), file) || file;
    if (problems.length === 0) {
      console.log(`ok   ${shown} (${target})`);
    } else {
      failed = true;
      console.log(`FAIL ${shown} (${target})`);
      for (const p of problems) console.log(`     - ${p}`);
    }
  }
  return failed ? 1 : 0;
}

if (require.main === module) {
  try {
    process.exitCode = main(process.argv.slice(2));
  } catch (error) {
    console.error(`check-artifacts: ${error.message}`);
    process.exitCode = 2;
  }
}

module.exports = { check };
