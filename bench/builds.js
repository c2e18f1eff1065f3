#!/usr/bin/env node
'use strict';
// The kernels as each x64 build compiles them (each target's toolchain from
// release/targets.js), side by side on this machine:
// the build machine's own (GCC, glibc), the musl build (clang, a static musl
// executable) and the Windows build (MinGW-w64 GCC, run under Wine). Each is
// the standalone kernel benchmark (bench/standalone/); the three run in turn,
// several times, and each figure is the fastest seen. Speeds are shown as a
// ratio against the glibc build's same kernel in the same run.
//   node bench/builds.js [--quick]
const { spawnSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');

const { TARGETS } = require('../release/targets.js');

const root = path.resolve(__dirname, '..');
const quick = process.argv.includes('--quick');
const wine = ['wine64', '/usr/lib/wine/wine64'].find((w) => spawnSync(w, ['--version']).status === 0);

const BUILDS = [
  { name: 'linux-x64 glibc (GCC)', target: 'linux-x64', exe: 'kernels_standalone' },
  { name: 'linux-x64 musl (clang)', target: 'linux-x64-musl', exe: 'kernels_standalone' },
  { name: 'win32-x64 (MinGW GCC, Wine)', target: 'win32-x64', exe: 'kernels_standalone.exe', wine: true },
];

function run(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { cwd: root, encoding: 'utf8', maxBuffer: 16 << 20, ...options });
  if (r.error) throw new Error(`cannot run ${cmd}: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} exited with ${r.status}\n${r.stderr ?? ''}`);
  return r.stdout;
}

function build(b) {
  const { toolchain } = TARGETS[b.target];
  const dir = path.join(root, 'build', `cmake-bench-${b.target}`);
  const headers = require('node-api-headers').include_dir;
  const configure = ['-S', path.join(root, 'bench/standalone'), '-B', dir, '-DCMAKE_BUILD_TYPE=Release',
    `-DNODE_API_HEADERS_DIR=${headers}`];
  if (toolchain) configure.push(`-DCMAKE_TOOLCHAIN_FILE=${path.join(root, toolchain)}`);
  run('cmake', configure);
  run('cmake', ['--build', dir, '--target', 'kernels_standalone']);
  return path.join(dir, b.exe);
}

function measure(b, exe) {
  const args = quick ? ['--quick'] : [];
  const env = { ...process.env, WINEPREFIX: path.join(root, 'build', 'wine-prefix'), WINEDEBUG: '-all' };
  const out = b.wine ? run(wine, [exe, ...args], { env }) : run(exe, args);
  const results = new Map();
  for (const line of out.trim().split('\n')) {
    const [kernel, kind, bytes, ns] = line.trim().split(/\s+/);
    results.set(`${kind} ${kernel} ${bytes}`, { kernel, kind, bytes: Number(bytes), ns: Number(ns) });
  }
  return results;
}

function main() {
  if (process.platform !== 'linux' || process.arch !== 'x64') throw new Error('runs on linux-x64');
  if (!wine) throw new Error('wine64 is missing (scripts/setup-system.sh installs it)');
  const exes = BUILDS.map(build);
  const best = BUILDS.map(() => new Map());
  for (let pass = 0; pass < (quick ? 1 : 3); pass++) {
    BUILDS.forEach((b, i) => {
      for (const [key, r] of measure(b, exes[i])) {
        const seen = best[i].get(key);
        if (!seen || r.ns < seen.ns) best[i].set(key, r);
      }
    });
  }
  const cpu = os.cpus()[0]?.model ?? 'unknown processor';
  console.log(`Kernels per build: ${cpu}${quick ? ' (quick run: figures are rough)' : ''}; GB/s, and in`);
  console.log('brackets the speed against the glibc build\'s same kernel (above 1 is faster)\n');
  const header = ['input', 'kernel', ...BUILDS.map((b) => b.name)];
  const rows = [];
  for (const [key, base] of best[0]) {
    const cells = best.map((m) => {
      const r = m.get(key);
      if (!r) return 'not run';
      const rate = (r.bytes / r.ns).toFixed(2);
      return m === best[0] ? rate : `${rate} (${(base.ns / r.ns).toFixed(2)}x)`;
    });
    const size = base.bytes >= 1 << 20 ? `${base.bytes >> 20} MiB` : base.bytes >= 1024 ? `${base.bytes >> 10} KiB` : `${base.bytes} B`;
    rows.push([size, `${base.kind} ${base.kernel}`, ...cells]);
  }
  const widths = header.map((h, c) => Math.max(h.length, ...rows.map((r) => r[c].length)));
  const line = (cells) => `| ${cells.map((x, c) => x.padEnd(widths[c])).join(' | ')} |`;
  console.log(line(header));
  console.log(`|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`);
  for (const r of rows) console.log(line(r));
}

try {
  main();
} catch (error) {
  console.error(`bench/builds: ${error.message}`);
  process.exitCode = 1;
}
