'use strict';
// Running a program of another machine here: the qemu-user command for an
// architecture (its C library's root, a CPU model, variables for the
// emulated process), Wine with a prefix of its own, the getauxval masks
// that hide processor features from a process, and the wrapper script that
// stands in for process.execPath so that the runtimes the tests start go the
// same way as the runtime that runs them.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { repo, fail, which } = require('./suite');

// Debian's cross C libraries, the root qemu-user resolves the loader in.
const SYSROOTS = {
  aarch64: '/usr/aarch64-linux-gnu',
  arm: '/usr/arm-linux-gnueabihf',
  s390x: '/usr/s390x-linux-gnu',
  ppc64le: '/usr/powerpc64le-linux-gnu',
};

// The C library root of a qemu-user emulation: its own `sysroot` when that is
// a path, none when false, else Debian's for the architecture.
function sysroot(emulate) {
  if (typeof emulate.sysroot === 'string' || emulate.sysroot === false) return emulate.sysroot;
  return SYSROOTS[emulate.qemu];
}

// The command that starts a program under `emulate`:
//   { qemu: ARCH, sysroot: true | false | PATH, cpu: MODEL, env: { NAME: VALUE } }
//   { wine: true }
//   { env: { NAME: VALUE } }  natively, with those variables
function prefix(emulate) {
  if (!emulate) return [];
  if (emulate.wine) return [wine()];
  const env = Object.entries(emulate.env || {}).filter(([, value]) => value !== undefined && value !== null);
  if (!emulate.qemu) return env.length ? ['env', ...env.map(([name, value]) => `${name}=${value}`)] : [];
  // By its full path: a wrapper may run with a PATH that holds nothing else.
  const qemu = `qemu-${emulate.qemu}`;
  const args = [which(qemu) || qemu];
  const root = sysroot(emulate);
  if (root) args.push('-L', root);
  if (emulate.cpu) args.push('-cpu', emulate.cpu);
  for (const [name, value] of env) args.push('-E', `${name}=${value}`);
  return args;
}

// The tools an emulation needs, for needTools().
function toolsFor(emulate) {
  if (!emulate) return [];
  if (emulate.wine) return [];
  return emulate.qemu ? [`qemu-${emulate.qemu}`] : [];
}

function wine() {
  const found = which('wine64') || (fs.existsSync('/usr/lib/wine/wine64') ? '/usr/lib/wine/wine64' : null);
  if (!found) fail('wine64 is missing (scripts/setup-system.sh installs it)');
  return found;
}

// A Wine prefix of the suite's own under build/wine/NAME, set to Windows 10
// once (Node.js refuses the Windows 7 a fresh prefix reports), so a Wine
// suite never shares a prefix (and its wineserver) with another. Sets
// WINEPREFIX and WINEDEBUG for this process and its children; returns the
// prefix.
function winePrefix(name) {
  const dir = path.join(repo, 'build', 'wine', name);
  process.env.WINEPREFIX = dir;
  process.env.WINEDEBUG = '-all';
  const marker = path.join(dir, '.win10');
  if (!fs.existsSync(marker)) {
    fs.mkdirSync(path.dirname(dir), { recursive: true });
    const r = spawnSync(wine(), ['winecfg', '-v', 'win10'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    if (r.status !== 0) {
      process.stderr.write(`${(r.stdout || '') + (r.stderr || '')}`.split('\n').slice(-20).join('\n'));
      fail('Wine prefix set-up failed');
    }
    fs.writeFileSync(marker, '');
  }
  return dir;
}

// A path as Wine's Windows programs name it (Z: is the root).
function winPath(file) {
  return `Z:${path.resolve(file).replace(/\//g, '\\')}`;
}

const quote = (word) => `'${String(word).replace(/'/g, "'\\''")}'`;

// Writes FILE, a script that starts RUNTIME through `emulate` with the
// arguments it is given: what the tests start in place of process.execPath
// (HWCRC_NODE_WRAPPER).
//   passPreload: a qemu run takes HWCRC_NODE_PRELOAD (the preload of the
//     process that started it, set by run-js-suite.js) as its LD_PRELOAD
//   args: fixed arguments before the ones given
//   evalArgs: the arguments `-e CODE` becomes (Deno: ['eval'])
function nodeWrapper(file, runtime, { emulate, passPreload = false, args = [], evalArgs } = {}) {
  const command = [...prefix(emulate).map(quote)];
  if (passPreload && emulate?.qemu) command.push('${HWCRC_NODE_PRELOAD:+-E LD_PRELOAD=$HWCRC_NODE_PRELOAD}');
  command.push(quote(runtime));
  const lines = ['#!/bin/sh'];
  if (evalArgs) lines.push(`case $1 in -e) shift; exec ${[...command, ...evalArgs.map(quote)].join(' ')} "$@" ;; esac`);
  lines.push(`exec ${[...command, ...args.map(quote)].join(' ')} "$@"`);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, `${lines.join('\n')}\n`, { mode: 0o755 });
  fs.chmodSync(file, 0o755);
  return file;
}

// The getauxval masks (test/hosts/hwcap/), built into DIR:
//   { libc: 'glibc', arch: 'aarch64' }                 hides CRC32 from AT_HWCAP
//   { libc: 'glibc', arch: 'arm', hwcap2: '(1ul<<1)' }  hides those AT_HWCAP2 bits
//   { libc: 'musl', arch: 'aarch64' }                  hides what HWCRC_HIDE_HWCAP names at run time
function hwcapMask(dir, { libc, arch, hwcap2, name }) {
  const out = path.join(dir, `${name || `hwcap-mask-${libc}-${arch}`}.so`);
  fs.mkdirSync(dir, { recursive: true });
  let command;
  if (libc === 'glibc') {
    const gcc = arch === 'aarch64' ? 'aarch64-linux-gnu-gcc' : 'arm-linux-gnueabihf-gcc';
    command = [gcc, '-O2', '-Wall', '-Wextra', '-Werror', '-shared', '-fPIC',
      ...(hwcap2 ? [`-DHWCRC_HIDE_HWCAP2=${hwcap2}`] : []), path.join(repo, 'test/hosts/hwcap/glibc.c'), '-o', out];
  } else if (libc === 'musl' && arch === 'aarch64') {
    const resource = spawnSync('clang', ['-print-resource-dir'], { encoding: 'utf8' }).stdout.trim();
    command = ['clang', '--target=aarch64-linux-musl', '-nostdinc', '-isystem', `${resource}/include`,
      '-isystem', '/usr/include/aarch64-linux-musl', '-O2', '-fPIC', '-Wall', '-Wextra', '-Werror', '-shared',
      '-fuse-ld=lld', '-nostdlib', path.join(repo, 'test/hosts/hwcap/musl.c'), '-L/usr/lib/aarch64-linux-musl', '-lc', '-o', out];
  } else {
    throw new Error(`no getauxval mask for ${libc} on ${arch}`);
  }
  const r = spawnSync(command[0], command.slice(1), { encoding: 'utf8' });
  if (r.error) fail(`${command[0]} is missing (scripts/setup-system.sh installs it)`);
  if (r.status !== 0) {
    process.stderr.write(r.stderr || '');
    fail(`the getauxval mask for ${libc} on ${arch} did not build`);
  }
  return out;
}

// The libraries whose getauxval a module's imports bound to, from the files
// LD_DEBUG=bindings wrote (LD_DEBUG_OUTPUT=BASE, one file a process).
function boundGetauxval(base, module) {
  const dir = path.dirname(base);
  const found = new Set();
  const pattern = /(\S+) \[0\] to (\S+) \[0\]: normal symbol `getauxval'/;
  for (const name of fs.existsSync(dir) ? fs.readdirSync(dir) : []) {
    if (!name.startsWith(`${path.basename(base)}.`)) continue;
    for (const line of fs.readFileSync(path.join(dir, name), 'utf8').split('\n')) {
      const m = pattern.exec(line);
      if (m && m[1].endsWith(module)) found.add(m[2]);
    }
  }
  return [...found];
}

module.exports = { SYSROOTS, sysroot, prefix, toolsFor, wine, winePrefix, winPath, nodeWrapper, hwcapMask, boundGetauxval };
