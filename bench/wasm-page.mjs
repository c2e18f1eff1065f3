// bench/wasm.js's page in Chromium: the browser entry beside hash-wasm,
// @aws-crypto/crc32c and crc-32, rounds interleaved, medians kept.
import { crc32, crc32c } from 'hwcrc';
import backend from 'hwcrc/backend';
import { crc32c as aws } from '@aws-crypto/crc32c';
import { createCRC32 } from 'hash-wasm';
import crc32js from 'crc-32';
import random from '../test/shared/pseudo-random.js';
import shared from '../test/shared/reference.js';
import rates from './measure-rates.js';

const bytesOf = random.pseudoRandomBytes;
const { measureRates } = rates;
const { polynomials } = shared;

const params = new URLSearchParams(location.search);
const ROUNDS = Number(params.get('rounds'));
const ROUND_MS = Number(params.get('ms'));
const smoke = params.get('smoke') === '1';

// The contenders are an object here: name -> function.
const measure = (contenders, input) =>
  Object.fromEntries(measureRates(Object.entries(contenders), input, ROUNDS, ROUND_MS));

async function main() {
  const viaHashWasm = (hasher) => (input) => {
    hasher.init();
    hasher.update(input);
    const d = hasher.digest('binary');
    return ((d[0] << 24) | (d[1] << 16) | (d[2] << 8) | d[3]) >>> 0;
  };
  const kinds = {
    crc32c: { hwcrc: (b) => crc32c(b), 'hash-wasm': viaHashWasm(await createCRC32(polynomials.crc32c)), '@aws-crypto/crc32c': (b) => aws(b) },
    crc32: { hwcrc: (b) => crc32(b), 'hash-wasm': viaHashWasm(await createCRC32()), 'crc-32': (b) => crc32js.buf(b) >>> 0 },
  };
  const sizes = [16, 1024, 65536, 1 << 20];
  const rows = {};
  const ratios = [];
  for (const [kind, contenders] of Object.entries(kinds)) {
    for (const length of sizes) {
      const input = bytesOf(length + 1, length).subarray(1);
      const results = Object.entries(contenders).map(([name, fn]) => [name, fn(input) >>> 0]);
      if (new Set(results.map(([, v]) => v)).size !== 1) throw new Error(`${kind} disagree at ${length}: ${JSON.stringify(results)}`);
    }
    if (smoke) continue;
    rows[kind] = sizes.map((length) => ({ length, rates: measure(contenders, bytesOf(length, length)) }));
    const big = rows[kind][sizes.length - 1].rates;
    for (const peer of Object.keys(contenders).slice(1)) {
      ratios.push(`Chromium ${kind} 1 MiB: hwcrc ${(big.hwcrc / big[peer]).toFixed(2)}x ${peer}`);
    }
    if (kind === 'crc32') {
      const small = rows[kind][0].rates;
      ratios.push(`Chromium crc32 16 B: hwcrc takes ${(small['crc-32'] / small.hwcrc).toFixed(2)}x the time of crc-32`);
    }
  }
  globalThis.report = { simd: backend.simd, rows, ratios };
}

main().catch((error) => {
  globalThis.failure = String(error && error.stack ? error.stack : error);
});
