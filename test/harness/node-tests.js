'use strict';
// A suite's own `node --test` files, run with the TAP reporter into a log:
// the lines of the cases are printed, the first lines of each failed case go
// to stderr, and the suite fails on a failed case (with `failure` as the
// message) or a skipped one (every case must run).
const fs = require('node:fs');
const { run, fail } = require('./suite');

async function nodeTests(node, files, { env, log, failure }) {
  const { status } = await run(node, ['--test', '--test-reporter=tap', ...files], { env, log, allowFailure: true });
  const lines = fs.readFileSync(log, 'utf8').split('\n');
  console.log(lines.filter((line) => /^(not )?ok |^# (pass|fail|skipped)/.test(line)).join('\n'));
  if (status !== 0) {
    const shown = [];
    lines.forEach((line, i) => line.startsWith('not ok') && shown.push(...lines.slice(i, i + 31)));
    process.stderr.write(`${shown.slice(0, 120).join('\n')}\n`);
    fail(failure);
  }
  if (!lines.includes('# skipped 0')) fail('a case skipped');
}

module.exports = { nodeTests };
