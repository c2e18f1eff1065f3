'use strict';
// Many workers load the module at the same moment, call it and are
// terminated (before, while and after loading), round after round, while the
// main thread keeps calling: the initialisation gate and the export registry
// under contention. In the first round the main thread's own load races the
// workers', so the process's first initialisation is contended too.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const zlib = require('node:zlib');
const { Worker } = require('node:worker_threads');
const { crc32cBitwise } = require('../js/property/model');

const ROUNDS = Number(process.env.HWCRC_STRESS_ROUNDS || 16);
const WORKERS = Number(process.env.HWCRC_STRESS_WORKERS || 12);

const samples = [
  '123456789',
  'a\u0000b\ud800\u00e9\u{1f600}',
  Array.from({ length: 1000 }, (_, i) => (i * 7919) & 0xff),
  Array.from({ length: 70000 }, (_, i) => (i * 31 + (i >> 8)) & 0xff),
];
const asBytes = (s) => (typeof s === 'string' ? Buffer.from(s, 'utf8') : Uint8Array.from(s));
const expected = samples.map((s) => [zlib.crc32(asBytes(s)), crc32cBitwise(asBytes(s), 7)]);

test('workers loading, calling and terminated over and over while the main thread calls', { timeout: 300000 }, async (t) => {
  let addon = null;
  let mainCalls = 0;
  let stop = false;
  // The main thread's calls, a batch per turn of the event loop.
  const mainLoop = (async () => {
    const bytes = samples.map(asBytes);
    const inputs = samples.map((s, k) => (typeof s === 'string' ? s : bytes[k]));
    while (!stop) {
      if (addon) {
        for (let i = 0; i < 200; i++, mainCalls++) {
          const k = i % bytes.length;
          assert.equal(addon.crc32(bytes[k]), expected[k][0]);
          assert.equal(addon.crc32c(inputs[k], 7), expected[k][1]);
        }
      }
      await new Promise(setImmediate);
    }
  })();

  let reported = 0;
  for (let round = 0; round < ROUNDS; round++) {
    const gate = new SharedArrayBuffer(4);
    const flag = new Int32Array(gate);
    const workers = [];
    for (let i = 0; i < WORKERS; i++) {
      // Role by position: report and exit, report and spin until terminated,
      // or be terminated as soon as the gate opens (mid-load, most likely).
      const role = ['report', 'spin', 'kill-at-gate'][(i + round) % 3];
      const worker = new Worker(path.join(__dirname, 'worker.js'), {
        workerData: { gate, samples, spin: role === 'spin' },
      });
      const done = new Promise((resolve, reject) => {
        worker.once('error', reject);
        worker.once('exit', resolve);
      });
      const message = new Promise((resolve) => worker.once('message', resolve));
      const online = new Promise((resolve) => worker.once('online', resolve));
      workers.push({ worker, role, done, message, online });
    }
    await Promise.all(workers.map((w) => w.online));

    Atomics.store(flag, 0, 1);
    Atomics.notify(flag, 0);
    if (round === 0) addon = require('../js/addon');
    for (const w of workers) if (w.role === 'kill-at-gate') w.worker.terminate();

    for (const w of workers) {
      if (w.role === 'kill-at-gate') {
        await w.done;
        continue;
      }
      const got = await w.message;
      assert.deepEqual(got.keys, ['crc32', 'crc32c'], `round ${round}: exports`);
      assert.deepEqual(got.names, ['crc32', 'crc32c']);
      assert.deepEqual(got.results, expected, `round ${round}: checksums in a worker`);
      reported++;
      if (w.role === 'spin') await w.worker.terminate();
      await w.done;
    }
  }
  stop = true;
  await mainLoop;
  assert.ok(mainCalls > 0, 'the main thread called while the workers ran');
  assert.ok(reported >= ROUNDS, 'workers reported');
  assert.deepEqual(Object.keys(addon), ['crc32', 'crc32c']);
  t.diagnostic(`${ROUNDS} rounds of ${WORKERS} workers, ${reported} reported, ${mainCalls} main-thread calls`);
});
