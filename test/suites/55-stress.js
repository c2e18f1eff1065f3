'use strict';
// Stress, bounded in count and time: workers loading and terminated while the
// main thread calls, a million string calls and a million refusals with the
// resident set flat, a 4 GiB Uint8Array and the longest string (about 7 GiB
// of memory at the peak).
// Counts: HWCRC_STRESS_ROUNDS, HWCRC_STRESS_WORKERS, HWCRC_STRESS_CALLS.
const fs = require('node:fs');
const path = require('node:path');
const { suite, run, fail, repo } = require('../harness');

suite('55-stress', async () => {
  const files = fs.readdirSync(path.join(repo, 'test/stress'))
    .filter((name) => name.endsWith('.test.js'))
    .sort()
    .map((name) => `test/stress/${name}`);
  if (files.length === 0) fail('no stress tests in test/stress');
  await run(process.execPath, ['--test', '--test-concurrency=1', ...files], { name: 'the stress tests' });
});
