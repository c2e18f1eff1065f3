#!/usr/bin/env node
'use strict';
// The cost of the first require('hwcrc') in a fresh process, beside the same
// measure of crc-32 (pure JavaScript): each timed inside the child, around
// the require alone, in a project laid out as an install makes it
// (node_modules/hwcrc and its platform package, with this machine's build as
// the binary). The two are run in turn, one fresh process at a time, so that
// a busy machine slows both alike; the figures are medians. A third package
// shows the floor of the package's shape (below).
//   node bench/startup.js [--runs=N]      (N processes each, 41 by default)
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { cpuField } = require('./cpuinfo.js');
const targets = require('./targets.js');

const root = path.resolve(__dirname, '..');
const runsArg = process.argv.find((a) => a.startsWith('--runs='));
const runs = Math.max(1, Number(runsArg?.slice('--runs='.length)) || 41);

const binary = path.join(root, 'build', 'Release', 'hwcrc.node');
if (!fs.existsSync(binary)) throw new Error(`${binary} is missing: npm run build`);
const { version, files } = require(path.join(root, 'package.json'));
const { platformFor } = require(path.join(root, 'lib', 'backend', 'platforms.js'));

const project = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-startup-'));
process.on('exit', () => fs.rmSync(project, { recursive: true, force: true }));
const installed = path.join(project, 'node_modules', 'hwcrc');
fs.mkdirSync(installed, { recursive: true });
for (const entry of ['package.json', ...files.filter((f) => /^(index\.|lib\/|wasm\/)/.test(f))]) {
  if (fs.existsSync(path.join(root, entry))) fs.cpSync(path.join(root, entry), path.join(installed, entry), { recursive: true });
}
// The platform package of this process (a copy of the host build).
const libc = process.platform === 'linux' ? (process.env.LIBC === 'musl' ? 'musl' : 'glibc') : null;
const row = platformFor(process.platform, process.arch, libc);
if (!row) throw new Error(`no platform package for ${process.platform}-${process.arch}`);
const platformDir = path.join(project, 'node_modules', row.package);
fs.mkdirSync(platformDir, { recursive: true });
fs.writeFileSync(path.join(platformDir, 'package.json'), JSON.stringify({ name: row.package, version }));
fs.copyFileSync(binary, path.join(platformDir, 'hwcrc.node'));
fs.cpSync(path.join(root, 'node_modules', 'crc-32'), path.join(project, 'node_modules', 'crc-32'), { recursive: true });
// The floor of the package's shape: its own package.json (whose "exports"
// map alone makes Node.js load its ES module resolver) over a one-line entry.
const shape = path.join(project, 'node_modules', 'hwcrc-shape');
fs.mkdirSync(shape);
fs.writeFileSync(path.join(shape, 'package.json'), JSON.stringify({ ...require(path.join(root, 'package.json')), name: 'hwcrc-shape' }));
fs.writeFileSync(path.join(shape, 'index.js'), 'module.exports = { crc32() {}, crc32c() {} };\n');

const probe = (name) => `const t = process.hrtime.bigint(); const m = require(${JSON.stringify(name)});
const d = process.hrtime.bigint() - t; if (typeof (m.crc32 ?? m.str) !== 'function') throw new Error('nothing loaded');
console.log(String(d));`;
const env = { ...process.env };
for (const name of ['HWCRC_BINARY', 'HWCRC_BACKEND', 'NODE_OPTIONS']) delete env[name];

function once(name) {
  const child = spawnSync(process.execPath, ['-e', probe(name)], { cwd: project, env, encoding: 'utf8' });
  if (child.status !== 0) throw new Error(`${name}: ${child.stderr}`);
  return Number(child.stdout.trim()) / 1e6;
}

// The backend the timed require gave: a start-up that fell back would be a
// different measure.
const backend = spawnSync(process.execPath, ['-p', "require('hwcrc/backend').name"], { cwd: project, env, encoding: 'utf8' });
if (backend.stdout.trim() !== 'native') throw new Error(`hwcrc runs ${backend.stdout.trim()} here: ${backend.stderr}`);

const times = { hwcrc: [], 'crc-32': [], 'hwcrc-shape': [] };
const names = Object.keys(times);
for (const name of names) once(name);
for (let i = 0; i < runs; i++) {
  for (let j = 0; j < names.length; j++) {
    const name = names[(i + j) % names.length];
    times[name].push(once(name));
  }
}
const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
};
const cpu = os.cpus()[0]?.model ?? 'unknown CPU';
console.log(`first require, median of ${runs} fresh processes each, interleaved (Node.js ${process.version}, ${cpu}):`);
for (const [name, list] of Object.entries(times)) {
  console.log(`  ${name.padEnd(11)} ${median(list).toFixed(2)} ms  (range ${Math.min(...list).toFixed(2)}-${Math.max(...list).toFixed(2)})`);
}
const ratio = median(times.hwcrc) / median(times['crc-32']);
const family = cpuField('cpu family') ?? 'unknown';
console.log(`  hwcrc / crc-32: ${ratio.toFixed(2)}x (target <= 2: ${ratio <= 2 ? 'met' : 'short'}; CPU family ${family}); ` +
  `the package's shape alone (its package.json over a one-line entry) / crc-32: ${(median(times['hwcrc-shape']) / median(times['crc-32'])).toFixed(2)}x`);
console.log(targets.line(`first require('hwcrc') vs crc-32's (Node.js ${process.version})`, ratio, { atMost: 2 }));
