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

// Debian's wineserver script beside wine64, or the one on PATH.
function wineserver() {
  const beside = path.join(path.dirname(wine()), 'wineserver');
  return which('wineserver') || (fs.existsSync(beside) ? beside : fail('wineserver is missing (scripts/setup-system.sh installs wine)'));
}

// `wineserver ARGS` for the prefix `dir`: -w waits for its server to end, -k
// ends it.
const serve = (dir, args) => spawnSync(wineserver(), args, { env: { ...process.env, WINEPREFIX: dir }, stdio: 'ignore', timeout: 120_000 });

const WINE_PREFIXES = path.join(repo, 'build', 'wine');
const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
};

// Prefixes that no running suite owns: those of runs that ended without
// removing theirs (killed), and the shared ones of older trees.
function removeStalePrefixes() {
  let names;
  try {
    names = fs.readdirSync(WINE_PREFIXES);
  } catch {
    return;
  }
  for (const name of names) {
    const owner = /-(\d+)-\d+$/.exec(name);
    if (owner && alive(Number(owner[1]))) continue;
    const dir = path.join(WINE_PREFIXES, name);
    serve(dir, ['-k']);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Makes the prefix `dir` afresh, set to Windows 10 (Node.js refuses the
// Windows 7 a fresh prefix reports), and waits for the wineserver that the
// set-up started to end, so that the prefix is whole on disk before anything
// runs in it. Gives null, or why it failed.
function setUpPrefix(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(WINE_PREFIXES, { recursive: true });
  const r = spawnSync(wine(), ['winecfg', '-v', 'win10'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 300_000 });
  const waited = serve(dir, ['-w']);
  let why = null;
  const said = `${r.stdout || ''}${r.stderr || ''}`
    .split('\n')
    .filter((line) => line.trim() !== '')
    .slice(-6)
    .join(' / ');
  if (r.error) why = `winecfg: ${r.error.code === 'ETIMEDOUT' ? 'no answer in 300 s' : r.error.message}`;
  else if (r.status !== 0) why = `winecfg exited with ${r.status ?? r.signal}`;
  else if (waited.status !== 0) why = `wineserver -w: ${waited.error ? waited.error.message : `status ${waited.status ?? waited.signal}`}`;
  else if (!fs.existsSync(path.join(dir, 'system.reg'))) why = 'the prefix has no registry';
  if (why === null) return null;
  serve(dir, ['-k']);
  fs.rmSync(dir, { recursive: true, force: true });
  return said ? `${why}: ${said}` : why;
}

// A Wine prefix of this run's own, build/wine/NAME-PID-N, so that no two runs
// (nor a run killed half-way through its set-up) ever share one or its
// wineserver. A set-up that fails is tried once more in a fresh prefix,
// saying so; a second failure is the environment's, and the suite says that.
// Sets WINEPREFIX and WINEDEBUG for this process and its children; the prefix
// and its wineserver go when the process exits. Returns the prefix.
function winePrefix(name) {
  process.env.WINEDEBUG = '-all';
  removeStalePrefixes();
  let why;
  for (let attempt = 1; attempt <= 2; attempt++) {
    const dir = path.join(WINE_PREFIXES, `${name}-${process.pid}-${attempt}`);
    process.env.WINEPREFIX = dir;
    why = setUpPrefix(dir);
    if (why === null) {
      process.once('exit', () => {
        serve(dir, ['-k']);
        fs.rmSync(dir, { recursive: true, force: true });
      });
      return dir;
    }
    if (attempt === 1) console.log(`wine: the prefix set-up failed (${why}); trying once more in a fresh prefix`);
  }
  return fail(`environment: Wine prefix set-up failed twice: ${why}`);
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
