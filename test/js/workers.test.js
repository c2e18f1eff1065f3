'use strict';
// Worker threads: each environment that loads the module gets its own
// exports, and loads that start together must all come out whole.
//
// Function objects cannot cross threads (they do not clone), so identity
// between a worker's functions and the main thread's cannot be compared.
// What is checked instead: each worker's exports are complete and work, its
// functions belong to its own realm, a second require in one worker is the
// cached module, and a fresh load in the same environment makes new
// function objects.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const { reference, hex } = require('../shared/reference.js');
const { Random, seed } = require('../shared/random.js');

const WORKERS = 4;
const ROUNDS = 3;
const helper = require.resolve('./addon');
const packageRoot = require('node:path').resolve(__dirname, '../..');

const workerSource = `
const { workerData, parentPort } = require('node:worker_threads');
const { control, shared, cases, strings, helper, packageRoot, count } = workerData;

// Start together: the last one to arrive releases the rest.
const gate = new Int32Array(control);
Atomics.add(gate, 0, 1);
Atomics.notify(gate, 0);
const deadline = Date.now() + 60000;
for (let seen; (seen = Atomics.load(gate, 0)) < count; ) {
  if (Date.now() > deadline) throw new Error('barrier timed out');
  Atomics.wait(gate, 0, seen, 1000);
}

const first = require(helper);
const again = require(helper);
// A fresh load: the binary opened again, or the package's JavaScript (and
// with it the WebAssembly instance) evaluated again.
// A binary named by HWCRC_ADDON is in the require cache; the package entry's
// is the file its loader opened.
const cachedNative = Object.values(require.cache).find((m) => m.filename.endsWith('.node'));
const chosen = cachedNative ? null : require(require('node:path').join(packageRoot, 'lib/backend/select.js')).selected();
const native = cachedNative ? { file: cachedNative.filename, exports: cachedNative.exports } : chosen.file && chosen;
let reloaded = { exports: {} };
if (native) {
  process.dlopen(reloaded, native.file);
} else {
  for (const id of Object.keys(require.cache)) if (id.startsWith(packageRoot)) delete require.cache[id];
  reloaded = { exports: require(helper) };
}

const bytes = new Uint8Array(shared);
const results = cases.map(([offset, length, state]) => {
  const view = bytes.subarray(offset, offset + length);
  return [first.crc32(view, state), first.crc32c(view, state)];
});
const stringResults = strings.map((s) => [first.crc32(s), first.crc32c(s)]);

let refusal;
try {
  first.crc32c(bytes, 'not a number');
} catch (e) {
  refusal = { plainError: e instanceof Error && e.constructor === Error, code: e.code, message: e.message };
}

parentPort.postMessage({
  keys: Object.keys(first),
  names: [first.crc32.name, first.crc32c.name],
  // The entry is one object, and the backend it wraps was chosen and loaded
  // once: asked again, the selector gives the same exports.
  cached:
    first === again &&
    (!chosen?.file || chosen.exports === require(require('node:path').join(packageRoot, 'lib/backend/select.js')).selected().exports),
  ownRealm: [first.crc32, first.crc32c].every((f) => Object.getPrototypeOf(f) === Function.prototype),
  freshOnReload:
    reloaded.exports !== first &&
    reloaded.exports.crc32 !== first.crc32 &&
    reloaded.exports.crc32c !== first.crc32c &&
    reloaded.exports.crc32('123456789') === 0xcbf43926,
  results,
  stringResults,
  refusal,
});
`;

function runWorker(workerData) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(workerSource, { eval: true, workerData });
    let report;
    worker.on('message', (m) => (report = m));
    worker.on('error', reject);
    worker.on('exit', (code) => resolve({ code, report }));
  });
}

const rng = new Random('workers');
const shared = new SharedArrayBuffer(1 << 20);
new Uint8Array(shared).set(rng.bytes(shared.byteLength));
const cases = [[0, shared.byteLength, 0]];
for (let i = 0; i < 24; i++) {
  const offset = rng.below(shared.byteLength);
  const length = rng.below(Math.min(shared.byteLength - offset, rng.below(2) ? 300 : 40000) + 1);
  cases.push([offset, length, rng.uint32()]);
}
const strings = ['123456789', '\u00e9\u20ac\ud83d\ude00', 'a\u0000b', 'lone \ud800'];

// The expected values, from the reference and not from the module.
const expected = cases.map(([offset, length, state]) => {
  const view = new Uint8Array(shared, offset, length);
  return [reference.crc32(view, state), reference.crc32c(view, state)].map(hex);
});
const expectedStrings = strings.map((s) => {
  const b = Buffer.from(s, 'utf8');
  return [reference.crc32(b), reference.crc32c(b)].map(hex);
});

test('workers that load the module at the same moment each get working exports', { timeout: 180000 }, async () => {
  // The first round runs before this thread has loaded the module, so the
  // workers race for the process's first initialisation.
  for (let round = 0; round < ROUNDS; round++) {
    if (round === 1) require(helper);
    const control = new SharedArrayBuffer(4);
    const data = { control, shared, cases, strings, helper, packageRoot, count: WORKERS };
    const outcomes = await Promise.all(Array.from({ length: WORKERS }, () => runWorker(data)));
    for (const [i, { code, report }] of outcomes.entries()) {
      const where = `round ${round}, worker ${i}, seed ${seed}`;
      assert.equal(code, 0, where);
      assert.ok(report, `${where}: no report`);
      assert.deepEqual(report.keys, ['crc32', 'crc32c'], where);
      assert.deepEqual(report.names, ['crc32', 'crc32c'], where);
      assert.equal(report.cached, true, `${where}: require gave a different module`);
      assert.equal(report.ownRealm, true, `${where}: functions not of the worker's realm`);
      assert.equal(report.freshOnReload, true, `${where}: a new load did not make new functions`);
      assert.deepEqual(
        report.results.map((pair) => pair.map(hex)),
        expected,
        where,
      );
      assert.deepEqual(
        report.stringResults.map((pair) => pair.map(hex)),
        expectedStrings,
        where,
      );
      assert.deepEqual(
        report.refusal,
        {
          plainError: true,
          code: 'NumberExpected',
          message: 'Failed to convert napi value String into type `unsigned 32-bit integer`',
        },
        where,
      );
    }
  }
  // The main thread's exports are untouched by all of that.
  const main = require(helper);
  assert.deepEqual(Object.keys(main), ['crc32', 'crc32c']);
  const view = new Uint8Array(shared);
  assert.equal(hex(main.crc32(view)), expected[0][0]);
  assert.equal(hex(main.crc32c(view)), expected[0][1]);
});

test('a worker terminated in the middle of checksumming goes away cleanly', { timeout: 120000 }, async () => {
  const busy = `
    const { parentPort, workerData } = require('node:worker_threads');
    const { crc32, crc32c } = require(workerData.helper);
    const data = new Uint8Array(workerData.shared);
    parentPort.postMessage('running');
    for (let state = 0; ; ) state = crc32c(data.subarray(0, 65536), crc32(data.subarray(0, 4096), state));
  `;
  const workers = Array.from({ length: 2 }, () => new Worker(busy, { eval: true, workerData: { helper, shared } }));
  await Promise.all(workers.map((w) => new Promise((resolve) => w.once('message', resolve))));
  const codes = await Promise.all(workers.map((w) => w.terminate()));
  assert.deepEqual(codes, [1, 1]);
  const main = require(helper);
  assert.equal(main.crc32('123456789'), 0xcbf43926);
});
