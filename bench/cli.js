#!/usr/bin/env node
'use strict';
// npm run bench:cli [-- --files 120000] [-- --runs 5]
//
// The command as whole processes, two figures:
// - its fixed cost: `hwcrc EMPTY` beside `node -e 0`, run in turn, the ratio
//   taken pair by pair (start-up and set-up included, no work to speak of);
// - how it scales: `hwcrc -c LIST` over 10,000 small files and over --files
//   of them (120,000 by default). Linear time gives a ratio near the ratio of
//   the counts (12); the run fails if it is more than 15.
// Each figure is the median of --runs.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const bin = path.resolve(__dirname, '../bin/hwcrc.js');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const manyFiles = option('--files', 120_000);
const fewFiles = 10_000;
const runs = option('--runs', 5);

function seconds(command, args, opts = {}) {
  const start = process.hrtime.bigint();
  const result = spawnSync(command, args, { stdio: ['ignore', 'ignore', 'pipe'], ...opts });
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')}: status ${result.status}: ${result.stderr}`);
  return elapsed;
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-bench-cli-'));
try {
  const empty = path.join(dir, 'empty');
  fs.writeFileSync(empty, '');
  seconds(process.execPath, [bin, empty]); // warm the file cache
  const ratios = [];
  const own = [];
  const node = [];
  for (let i = 0; i < Math.max(runs, 11); i++) {
    const a = seconds(process.execPath, [bin, empty]);
    const b = seconds(process.execPath, ['-e', '0']);
    own.push(a);
    node.push(b);
    ratios.push(a / b);
  }
  console.log(
    `fixed cost: hwcrc EMPTY ${(median(own) * 1000).toFixed(1)} ms, node -e 0 ${(median(node) * 1000).toFixed(1)} ms,` +
      ` ratio ${median(ratios).toFixed(2)} (median of ${ratios.length} pairs; must stay under 1.5)`,
  );

  // Small files of different lengths, in a few directories, and two lists.
  const files = path.join(dir, 'files');
  const lines = [];
  for (let i = 0; i < manyFiles; i++) {
    const sub = path.join(files, String(i % 100));
    if (i < 100) fs.mkdirSync(sub, { recursive: true });
    const name = path.join(sub, `f${i}`);
    fs.writeFileSync(name, `file ${i}\n`.repeat(1 + (i % 7)));
    lines.push(name);
  }
  const listAll = path.join(dir, 'all.list');
  const listFew = path.join(dir, 'few.list');
  // The list of all files is made by the command itself, from a list of names.
  const made = spawnSync('sh', ['-c', `xargs -d '\\n' ${JSON.stringify(process.execPath)} ${JSON.stringify(bin)} > ${JSON.stringify(listAll)}`], {
    input: lines.join('\n'),
    maxBuffer: 1 << 30,
  });
  if (made.status !== 0) throw new Error(String(made.stderr));
  const all = fs.readFileSync(listAll, 'utf8').split('\n');
  fs.writeFileSync(listFew, `${all.slice(0, fewFiles).join('\n')}\n`);
  const few = [];
  const many = [];
  for (let i = 0; i < runs; i++) {
    few.push(seconds(process.execPath, [bin, '-c', '--quiet', listFew]));
    many.push(seconds(process.execPath, [bin, '-c', '--quiet', listAll]));
  }
  const ratio = median(many) / median(few);
  console.log(
    `scale: -c over ${fewFiles} files ${median(few).toFixed(3)} s, over ${manyFiles} files ${median(many).toFixed(3)} s,` +
      ` ratio ${ratio.toFixed(2)} for ${(manyFiles / fewFiles).toFixed(0)}x the files (median of ${runs}; must be at most 15)`,
  );
  if (manyFiles === 120_000 && ratio > 15) process.exitCode = 1;
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
