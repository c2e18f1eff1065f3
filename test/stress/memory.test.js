'use strict';
// A million string calls and a million refusals leave the resident set where
// the warm-up left it, less what the JavaScript heap reserved meanwhile.
// Each measurement runs in a fresh process (rss-probe.js). Across runs here
// that growth stays under 1 MiB, so the 4 MiB margin catches any leak of 4
// bytes or more per call; every native allocation per call (the UTF-8 copy,
// an error's message) is larger than that. The first test shows the probe
// seeing a leak of 8 bytes per call.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const CALLS = Number(process.env.HWCRC_STRESS_CALLS || 1000000);
const MARGIN = 4 * 1024 * 1024;

function probe(mode, leakBytes = 0) {
  const out = execFileSync(
    process.execPath,
    ['--expose-gc', path.join(__dirname, 'rss-probe.js'), mode, String(CALLS), String(leakBytes)],
    { encoding: 'utf8', env: process.env },
  );
  return JSON.parse(out);
}
const mib = (n) => `${(n / 1048576).toFixed(2)} MiB`;

test('the probe sees a leak of 8 bytes per call', (t) => {
  const r = probe('leak', 8);
  t.diagnostic(`leak of 8 bytes x ${CALLS}: growth ${mib(r.growth)}`);
  assert.ok(r.growth > MARGIN, `a deliberate leak grew the resident set by only ${mib(r.growth)}`);
});

for (const mode of ['strings', 'refusals']) {
  test(`${CALLS} ${mode === 'strings' ? 'string calls' : 'refusals'} keep the resident set flat`, (t) => {
    const r = probe(mode);
    t.diagnostic(
      `${mode}: ${mib(r.warm)} after warm-up, ${mib(r.end)} after, JS heap +${mib(r.heapGrowth)} (live +${mib(r.liveGrowth)}), growth ${mib(r.growth)}`,
    );
    assert.ok(r.growth < MARGIN, `resident set grew by ${mib(r.growth)} over ${CALLS} calls`);
    assert.ok(r.liveGrowth < MARGIN, `live JavaScript objects grew by ${mib(r.liveGrowth)} over ${CALLS} calls`);
  });
}
