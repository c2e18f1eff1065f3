'use strict';
// The Windows binary in a Windows Node.js (under Wine on the build machine):
//   node smoke.js RESULT_FILE MODULE
// Loaded first and only by a worker, which ends, then by a second worker and
// then by the main thread: the module must stay loaded between them (it pins
// itself). Each load checks the known values, random lengths, alignments and
// states against the bitwise reference, a split continuing to the same
// result, UTF-8 strings and one refusal. The outcome goes to RESULT_FILE,
// since under Wine the standard output of Node.js cannot be a pipe.
const fs = require('node:fs');
const { Worker, isMainThread, workerData, parentPort } = require('node:worker_threads');
const { reference } = require('../../shared/reference.js');
const { Random } = require('../../shared/random.js');

function checkModule(modulePath, label) {
  const failures = [];
  const expect = (ok, what) => {
    if (!ok) failures.push(`${label}: ${what}`);
  };
  const m = require(modulePath);
  expect(Object.keys(m).join(',') === 'crc32,crc32c', `exports ${Object.keys(m)}`);
  expect(m.crc32('123456789') === 0xcbf43926, 'crc32 check value');
  expect(m.crc32c('123456789') === 0xe3069283, 'crc32c check value');
  const text = 'grüße, 世界 😀';
  for (const kind of ['crc32', 'crc32c']) {
    expect(m[kind](text) === reference[kind](Buffer.from(text, 'utf8')), `${kind} of a UTF-8 string`);
  }
  const random = new Random(`win32-${label}`);
  const pool = random.bytes(70000);
  for (let round = 0; round < 300; round++) {
    const length = random.below(round < 200 ? 600 : 66000);
    const offset = random.below(64);
    const state = random.uint32();
    const view = pool.subarray(offset, offset + length);
    const split = random.below(length + 1);
    for (const kind of ['crc32', 'crc32c']) {
      const expected = reference[kind](view, state);
      const got = m[kind](view, state);
      expect(got === expected, `${kind} of ${length} bytes at ${offset} from ${state}: ${got}, expected ${expected}`);
      const joined = m[kind](view.subarray(split), m[kind](view.subarray(0, split), state));
      expect(joined === expected, `${kind} split at ${split} of ${length}`);
    }
  }
  try {
    m.crc32(42);
    failures.push(`${label}: a number as input was accepted`);
  } catch (error) {
    expect(error.code === 'InvalidArg', `a number as input: code ${error.code}`);
  }
  return failures;
}

function inWorker(modulePath, label) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(__filename, { workerData: { modulePath, label } });
    let failures = null;
    worker.on('message', (message) => { failures = message; });
    worker.on('error', reject);
    worker.on('exit', (code) => {
      if (code !== 0 || failures === null) reject(new Error(`${label} exited with ${code}`));
      else resolve(failures);
    });
  });
}

async function main() {
  const [resultFile, modulePath] = process.argv.slice(2);
  let outcome;
  try {
    const failures = [
      ...(await inWorker(modulePath, 'first worker')),
      ...(await inWorker(modulePath, 'second worker')),
      ...checkModule(modulePath, 'main thread'),
    ];
    outcome = failures.length === 0
      ? `ok ${process.platform} ${process.arch} ${process.version}\n`
      : `FAIL\n${failures.slice(0, 20).join('\n')}\n`;
  } catch (error) {
    outcome = `FAIL\n${error.stack}\n`;
  }
  fs.writeFileSync(resultFile, outcome);
  process.exitCode = outcome.startsWith('ok') ? 0 : 1;
}

if (isMainThread) main();
else parentPort.postMessage(checkModule(workerData.modulePath, workerData.label));
