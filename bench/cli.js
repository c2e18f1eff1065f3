#!/usr/bin/env node
'use strict';
// npm run bench:cli [-- --runs 7]
//
// The command as whole processes, each figure a ratio against a peer run in
// turn with it (A B A B ...), the median of the pairs' ratios, each marked
// met or short against its target:
// - an empty file, beside `node -e 0` (start-up and set-up: what the command
//   loads before its first read), at most 1.1x;
// - 20,000 small files named on the command line, beside `rhash --crc32` and
//   `rhash --crc32c` over the same names, at most 1.0x;
// - the cost of a name, 200,000 names (the same files ten times over) beside
//   20,000, with the fixed cost (the empty file) taken out: linear time gives
//   1.0, and up to 1.25 counts as linear;
// - `-c` over a list of 200,000 lines beside one of 20,000, the same way;
// - one cached file of 1 GiB, beside `cksum` (GNU cksum's CRC, the POSIX
//   one: its `-a` has no crc32 before coreutils 9.6) and `rhash --crc32c`,
//   at most 1.0x;
// - the 20,000 files again with standard output a pipe, at most 1.0x;
// - pinned to one core, the 1 GiB file and the 20,000 files beside the same
//   command held to one thread (the file engine's maxThreads set to 1, as it
//   is on one core anyway), within 2 %.
// Both sides of each pair are pinned with taskset to the same cores (four,
// `--cpus LIST` to choose; the last four this process may use by default),
// as the command's threads would otherwise spread over the machine.
// Beside the small files, a bare Node.js loop over the same names shows the
// floor that start-up and Node's file calls set, with no target.
// The CPU is printed first (/proc/cpuinfo). A peer that is not installed
// leaves its line out, saying so.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { cpuField } = require('./cpuinfo.js');
const targets = require('./targets.js');

const bin = path.resolve(__dirname, '../bin/hwcrc.js');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const runs = option('--runs', 7);
const allowed = (() => {
  try {
    const list = /^Cpus_allowed_list:\s*(\S+)/m.exec(fs.readFileSync('/proc/self/status', 'latin1'))[1];
    return list.split(',').flatMap((range) => {
      const [low, high = low] = range.split('-').map(Number);
      return Array.from({ length: high - low + 1 }, (_, i) => low + i);
    });
  } catch {
    return [];
  }
})();
const cpusAt = process.argv.indexOf('--cpus');
const cpus = cpusAt > 0 ? process.argv[cpusAt + 1] : allowed.slice(-4).join(',');
const oneCpu = cpus.split(/[,-]/)[0];
const FILES = 20_000;
const MANY = 200_000;

function cpu() {
  const family = cpuField('cpu family');
  if (family === undefined) return `${os.cpus()[0]?.model ?? 'unknown'} (${process.platform} ${process.arch})`;
  return `${cpuField('model name') ?? os.cpus()[0]?.model}, cpu family ${family}, model ${cpuField('model') ?? '?'}, ${os.cpus().length} cores`;
}

// Every process runs as on a user's machine: NODE_EXTRA_CA_CERTS (set on
// some build machines) makes each Node.js start read certificates, about
// 25 ms that no user of the command pays, and the others would change what
// is measured.
const env = { ...process.env };
for (const name of ['HWCRC_BINARY', 'HWCRC_BACKEND', 'NODE_OPTIONS', 'NODE_EXTRA_CA_CERTS']) delete env[name];

const have = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
const pinning = have('taskset') && cpus !== '';

// Seconds that one run of [command, ...args] takes, pinned to `on` (the four
// cores unless said), its output thrown away, or read from a pipe with
// `{ pipe: true }`.
function seconds(argv, cwd, { pipe = false, on = cpus } = {}) {
  const [command, ...args] = pinning ? ['taskset', '-c', on, ...argv] : argv;
  const start = process.hrtime.bigint();
  const result = spawnSync(command, args, { cwd, env, stdio: ['ignore', pipe ? 'pipe' : 'ignore', 'pipe'], maxBuffer: 1 << 28 });
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  if (result.status !== 0) throw new Error(`${command} ${args.slice(0, 4).join(' ')} ...: status ${result.status}: ${result.stderr}`);
  return elapsed;
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A and B in turn, after one run of each to warm the caches: the medians of
// each and of the pairs' ratios.
function pair(a, b, cwd, count = runs, how = {}) {
  seconds(a, cwd, how);
  seconds(b, cwd, how);
  const as = [];
  const bs = [];
  const ratios = [];
  for (let i = 0; i < count; i++) {
    as.push(seconds(a, cwd, how));
    bs.push(seconds(b, cwd, how));
    ratios.push(as[i] / bs[i]);
  }
  return { a: median(as), b: median(bs), ratio: median(ratios), as, bs };
}

// New files written back before they are timed: the kernel's writeback of
// 20,000 fresh files would otherwise run beside the first figures.
const settle = () => spawnSync('sync', ['-f', dir]);

const ms = (s) => `${(s * 1000).toFixed(1)} ms`;
const verdict = (ratio, target) => `${ratio.toFixed(2)}x (target <= ${target}: ${ratio <= target ? 'met' : 'short'})`;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-bench-cli-'));
try {
  console.log(`CPU: ${cpu()}; Node.js ${process.version}; median of ${runs} pairs unless said`);
  console.log(pinning ? `pinned with taskset to cpus ${cpus} (one-core figures: cpu ${oneCpu})` : 'not pinned (no taskset)');
  const node = process.execPath;
  // The command held to one thread: the file engine's limit set before it runs.
  const oneThread = (...args) => [
    node,
    '-e',
    `require(${JSON.stringify(path.resolve(__dirname, '../lib/extras/file-engine.js'))}).tuning.maxThreads = 1;` +
      `process.argv.splice(1, 0, ${JSON.stringify(bin)}); require(${JSON.stringify(bin)});`,
    '--',
    ...args,
  ];

  fs.writeFileSync(path.join(dir, 'empty'), '');
  const fixed = pair([node, bin, 'empty'], [node, '-e', '0'], dir, Math.max(runs, 15));
  console.log(`empty file: hwcrc ${ms(fixed.a)}, node -e 0 ${ms(fixed.b)}: ${verdict(fixed.ratio, 1.1)}`);
  console.log(targets.line('the command on an empty file vs node -e 0', fixed.ratio, { atMost: 1.1 }));

  // Small files of different lengths in 100 folders, named briefly so that
  // 200,000 names fit on one command line (with the stack limit raised).
  const names = [];
  for (let i = 0; i < FILES; i++) {
    const sub = String(i % 100);
    if (i < 100) fs.mkdirSync(path.join(dir, sub));
    const name = `${sub}/f${i}`;
    fs.writeFileSync(path.join(dir, name), `file ${i}\n`.repeat(1 + (i % 7)));
    names.push(name);
  }
  settle();
  if (have('rhash')) {
    for (const pipe of [false, true]) {
      for (const algorithm of ['crc32', 'crc32c']) {
        const r = pair([node, bin, '-a', algorithm, ...names], ['rhash', `--${algorithm}`, ...names], dir, runs, { pipe });
        const to = pipe ? 'to a pipe' : 'to /dev/null';
        console.log(`${FILES} files, ${algorithm}, ${to}: hwcrc ${ms(r.a)}, rhash --${algorithm} ${ms(r.b)}: ${verdict(r.ratio, 1.0)}`);
      }
    }
    // What Node.js itself costs here: a bare loop of open, read to the end
    // and close over the same names, with the package's checksum, no output.
    const loop = `const fs = require('node:fs'); const { crc32c } = require(${JSON.stringify(path.resolve(__dirname, '..'))});
      const b = Buffer.allocUnsafe(1 << 17);
      for (const n of process.argv.slice(1)) { const fd = fs.openSync(n, 'r'); let s = 0, k;
        while ((k = fs.readSync(fd, b, 0, b.length, null)) > 0) s = crc32c(b.subarray(0, k), s); fs.closeSync(fd); }`;
    const floor = pair([node, '-e', loop, '--', ...names], ['rhash', '--crc32c', ...names], dir);
    console.log(`${FILES} files, a bare Node.js loop (the floor, no target): ${ms(floor.a)}, rhash --crc32c ${ms(floor.b)}: ${floor.ratio.toFixed(2)}x`);
  } else {
    console.log(`${FILES} files: rhash is not installed; no figure`);
  }

  // One command line of N names through xargs, under a stack limit that
  // lets it hold them.
  const many = (count, listName) => {
    const file = path.join(dir, listName);
    fs.writeFileSync(file, Array.from({ length: count }, (_, i) => names[i % FILES]).join('\n'));
    const quoted = [node, bin].map((s) => `'${s.replace(/'/g, "'\\''")}'`).join(' ');
    return ['sh', '-c', `ulimit -s unlimited 2>/dev/null || ulimit -s 65536; exec xargs -x -s 6000000 -d '\\n' -a '${file}' ${quoted}`];
  };
  const names200k = pair(many(MANY, 'many.names'), many(FILES, 'few.names'), dir, Math.max(3, Math.ceil(runs / 2)));
  const nameCost = (t, n) => ((t - fixed.a) / n) * 1e6;
  const nameRatio = nameCost(names200k.a, MANY) / nameCost(names200k.b, FILES);
  console.log(
    `cost of a name: ${nameCost(names200k.b, FILES).toFixed(2)} us over ${FILES} names (${ms(names200k.b)}),` +
      ` ${nameCost(names200k.a, MANY).toFixed(2)} us over ${MANY} (${ms(names200k.a)}): ${verdict(nameRatio, 1.25)}`,
  );

  // Lists of 20,000 and 200,000 lines, written by the command itself.
  const made = spawnSync(node, [bin, ...names], { cwd: dir, env, maxBuffer: 1 << 28 });
  if (made.status !== 0) throw new Error(String(made.stderr));
  const lines = made.stdout.toString('latin1').trimEnd().split('\n');
  fs.writeFileSync(path.join(dir, 'few.list'), `${lines.join('\n')}\n`);
  fs.writeFileSync(path.join(dir, 'many.list'), `${Array.from({ length: MANY }, (_, i) => lines[i % FILES]).join('\n')}\n`);
  const lists = pair([node, bin, '-c', '--quiet', 'many.list'], [node, bin, '-c', '--quiet', 'few.list'], dir, Math.max(3, Math.ceil(runs / 2)));
  const lineCost = (lists.a - fixed.a) / MANY / ((lists.b - fixed.a) / FILES);
  console.log(`-c, cost of a line: ${MANY} lines ${ms(lists.a)}, ${FILES} lines ${ms(lists.b)}: ${verdict(lineCost, 1.25)}`);

  // 1 GiB of a random MiB over and over, read once so that it is cached.
  const big = path.join(dir, 'big');
  const mib = require('node:crypto').randomBytes(1 << 20);
  const fd = fs.openSync(big, 'w');
  for (let i = 0; i < 1024; i++) fs.writeSync(fd, mib);
  fs.closeSync(fd);
  settle();
  const peers = [
    ['cksum', ['crc32', 'cksum', 'big']],
    ['rhash', ['crc32c', 'rhash', '--crc32c', 'big']],
  ];
  for (const [tool, [algorithm, ...peer]] of peers) {
    if (!have(tool)) {
      console.log(`1 GiB cached file: ${tool} is not installed; no figure`);
      continue;
    }
    const r = pair([node, bin, '-a', algorithm, 'big'], peer, dir);
    console.log(`1 GiB cached file, ${algorithm}: hwcrc ${ms(r.a)}, ${peer.join(' ')} ${ms(r.b)}: ${verdict(r.ratio, 1.0)}`);
  }

  // One core: the command as it runs there beside itself held to one thread.
  if (pinning) {
    const on = { on: oneCpu };
    const big1 = pair([node, bin, 'big'], oneThread('big'), dir, runs, on);
    console.log(`one core, 1 GiB: hwcrc ${ms(big1.a)}, one thread ${ms(big1.b)}: ${verdict(big1.ratio, 1.02)}`);
    const small1 = pair([node, bin, ...names], oneThread(...names), dir, runs, on);
    console.log(`one core, ${FILES} files: hwcrc ${ms(small1.a)}, one thread ${ms(small1.b)}: ${verdict(small1.ratio, 1.02)}`);
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
