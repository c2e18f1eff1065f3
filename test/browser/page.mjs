// The browser test's page: every case of cases.js through the browser
// entry, the refusals, a 16 MiB checksum, and one quick speed reading
// against the peers in the same page.
import hwcrc, { crc32c } from 'hwcrc';
import backend from 'hwcrc/backend';
import { crc32c as awsCrc32c } from '@aws-crypto/crc32c';
import { createCRC32 } from 'hash-wasm';
import { pseudoRandomBytes } from './cases.js';
import { contractReport } from './contract.mjs';
import { polynomials } from '../shared/reference.js';

async function speed() {
  const data = pseudoRandomBytes(1 << 20, 3);
  const hashWasm = await createCRC32(polynomials.crc32c);
  const peers = {
    hwcrc: () => crc32c(data),
    'hash-wasm': () => {
      hashWasm.init();
      hashWasm.update(data);
      return hashWasm.digest('binary');
    },
    '@aws-crypto/crc32c': () => awsCrc32c(data),
  };
  const rates = {};
  for (const [name, fn] of Object.entries(peers)) {
    fn();
    // A page's clock may be coarse (100 µs where it is not isolated), and a
    // call can take less: each round repeats the call for at least 20 ms.
    let best = Infinity;
    for (let round = 0; round < 5; round++) {
      const start = performance.now();
      let calls = 0;
      let elapsed;
      do {
        fn();
        calls++;
        elapsed = performance.now() - start;
      } while (elapsed < 20);
      best = Math.min(best, elapsed / calls);
    }
    rates[name] = data.length / (best / 1000) / 1e9;
  }
  return rates;
}

async function main() {
  globalThis.report = { ...contractReport(hwcrc, backend), speed: await speed() };
}

main().catch((error) => {
  globalThis.failure = String(error && error.stack ? error.stack : error);
});
