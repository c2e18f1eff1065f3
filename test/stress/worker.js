'use strict';
// One stressed worker: waits at the gate with the others, loads the module
// the moment it opens, checks its exports and a few checksums, reports, then
// (if asked) keeps calling until it is terminated.
const { workerData, parentPort } = require('node:worker_threads');
const { gate, samples, spin } = workerData;

const flag = new Int32Array(gate);
while (Atomics.load(flag, 0) === 0) Atomics.wait(flag, 0, 0, 1000);

const addon = require('../js/addon');
const bytes = samples.map((s) => (typeof s === 'string' ? s : new Uint8Array(s)));
parentPort.postMessage({
  keys: Object.keys(addon),
  names: [addon.crc32.name, addon.crc32c.name],
  results: bytes.map((b) => [addon.crc32(b), addon.crc32c(b, 7)]),
});
if (spin) {
  for (let i = 0; ; i++) {
    const b = bytes[i % bytes.length];
    addon.crc32c(b, addon.crc32(b));
    try {
      addon.crc32(b, {});
    } catch {
      // the refusal path, under termination too
    }
  }
}
