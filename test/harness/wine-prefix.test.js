'use strict';
// The Wine prefix set-up of test/harness/emulate.js, with a wine64 and a
// wineserver of this test's own on PATH that log what they are asked and
// fail the first calls as a flaky Wine does: each run makes a prefix of its
// own, waits for its wineserver, tries once more after a failure and says so,
// calls a second failure the environment's, and leaves no prefix behind.
// (45-x64-musl-win32 runs it before its real Wine.)
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const emulate = path.join(__dirname, 'emulate.js');
const prefixes = path.join(__dirname, '../../build/wine');
const KERNEL32 = 'wine: could not load kernel32.dll, status c0000135';

function fakes(dir) {
  fs.writeFileSync(
    path.join(dir, 'wine64'),
    `#!/bin/sh
n=$(($(cat "$FAKE/count" 2>/dev/null || echo 0) + 1))
echo "$n" > "$FAKE/count"
echo "wine $WINEPREFIX $*" >> "$FAKE/log"
mkdir -p "$WINEPREFIX"
if [ "$n" -le "$FAKE_FAILS" ]; then echo '${KERNEL32}' >&2; exit 1; fi
: > "$WINEPREFIX/system.reg"
`,
    { mode: 0o755 },
  );
  fs.writeFileSync(path.join(dir, 'wineserver'), '#!/bin/sh\necho "wineserver $WINEPREFIX $*" >> "$FAKE/log"\n', { mode: 0o755 });
}

// winePrefix('probe') in a fresh Node.js whose first `fails` set-ups fail.
function setUp(fake, fails) {
  fs.rmSync(path.join(fake, 'count'), { force: true });
  fs.rmSync(path.join(fake, 'log'), { force: true });
  const script = `
    const fs = require('node:fs');
    try {
      const dir = require(${JSON.stringify(emulate)}).winePrefix('probe');
      console.log('prefix ' + dir + ' ' + fs.existsSync(dir + '/system.reg') + ' ' + process.env.WINEPREFIX);
    } catch (error) {
      console.log('failed ' + error.message);
    }`;
  const env = { ...process.env, PATH: `${fake}${path.delimiter}${process.env.PATH}`, FAKE: fake, FAKE_FAILS: String(fails) };
  const r = spawnSync(process.execPath, ['-e', script], { env, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return { out: r.stdout, pid: r.pid, log: fs.readFileSync(path.join(fake, 'log'), 'utf8') };
}

test('a Wine prefix of its own per run, its wineserver waited for, one clean retry that says so, then the environment named', { skip: process.platform === 'win32' }, (t) => {
  const fake = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-fake-wine-'));
  t.after(() => fs.rmSync(fake, { recursive: true, force: true }));
  fakes(fake);
  // A prefix that a killed run left, and the shared one of older trees.
  const gone = spawnSync(process.execPath, ['-e', '0']).pid;
  for (const name of [`probe-${gone}-1`, 'probe']) fs.mkdirSync(path.join(prefixes, name), { recursive: true });

  const first = setUp(fake, 0);
  const own = (pid, n) => path.join(prefixes, `probe-${pid}-${n}`);
  assert.equal(first.out, `prefix ${own(first.pid, 1)} true ${own(first.pid, 1)}\n`);
  assert.ok(!fs.existsSync(path.join(prefixes, `probe-${gone}-1`)) && !fs.existsSync(path.join(prefixes, 'probe')), 'stale prefixes are removed');
  // Set up, its server waited for, and at the exit ended and removed.
  assert.match(first.log, new RegExp(`^wine ${own(first.pid, 1)} winecfg -v win10\nwineserver ${own(first.pid, 1)} -w\nwineserver ${own(first.pid, 1)} -k\n$`, 'm'));
  assert.ok(!fs.existsSync(own(first.pid, 1)), 'the prefix goes with the run');

  const retried = setUp(fake, 1);
  const lines = retried.out.split('\n');
  assert.equal(lines[0], `wine: the prefix set-up failed (winecfg exited with 1: ${KERNEL32}); trying once more in a fresh prefix`);
  assert.equal(lines[1], `prefix ${own(retried.pid, 2)} true ${own(retried.pid, 2)}`);
  assert.match(retried.log, new RegExp(`wineserver ${own(retried.pid, 1)} -k\n`), 'the failed set-up is ended');
  assert.ok(!fs.existsSync(own(retried.pid, 1)) && !fs.existsSync(own(retried.pid, 2)));

  const twice = setUp(fake, 2);
  assert.match(twice.out, new RegExp(`^failed environment: Wine prefix set-up failed twice: winecfg exited with 1: ${KERNEL32}$`, 'm'));
  assert.ok(!fs.existsSync(own(twice.pid, 1)) && !fs.existsSync(own(twice.pid, 2)));
});
