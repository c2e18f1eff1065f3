'use strict';
// What a contract report (contract.mjs) must hold: the results and refusals
// that Node.js works out from the bitwise reference and the argument
// contract, and the 16 MiB checksums.
const assert = require('node:assert/strict');
const { inputs, states, refusals, bigInput } = require('./cases');
const { expected } = require('../js/property/model');
const { reference } = require('../shared/reference.js');

function checkContract(report) {
  assert.deepEqual(report.keys, ['crc32', 'crc32c']);
  assert.deepEqual(report.names, ['crc32', 'crc32c']);
  assert.equal(report.backend.name, 'wasm');
  for (const kind of ['crc32', 'crc32c']) {
    const want = inputs().map(([, input]) => states.map((state) => expected(kind, [input, state]).value));
    const labels = inputs().map(([label]) => label);
    for (const [i, label] of labels.entries()) assert.deepEqual(report.results[kind][i], want[i], `${kind}: ${label}`);
    for (const [i, [label, args]] of refusals().entries()) {
      const { code, message } = expected(kind, args);
      assert.ok(code, `${label} is a refusal`);
      assert.deepEqual(report.refused[kind][i], { plain: true, code, message, hasCause: false }, `${kind}: ${label}`);
    }
  }
  const big = bigInput();
  assert.deepEqual(report.big, [reference.crc32(big), reference.crc32c(big)], '16 MiB');
}

module.exports = { checkContract };
