// The hash objects, the WHATWG streams and combine through their browser
// entries: the shared stream cases, a 16 MiB Blob read through hashStream and
// through the transform, and the combine check.
import * as api from 'hwcrc/hash';
import { crc32Combine, crc32cCombine } from 'hwcrc/combine';
import { crc32, crc32c } from 'hwcrc';
import { runCases } from '../js/extras/web-stream-cases.js';
import { bigInput } from './cases.js';

async function main() {
  const big = new Blob([bigInput()]);
  const transform = api.createChecksumTransform('crc32');
  await big.stream().pipeThrough(transform).pipeTo(new WritableStream());
  const read = await api.hashStream('crc32c', big);
  globalThis.report = {
    cases: await runCases(api),
    big: [transform.digest(), read.digest()],
    combine: [
      crc32Combine(crc32('12345'), crc32('6789'), 4),
      crc32cCombine(crc32c('12345'), crc32c('6789'), 4n),
    ],
  };
}

main().catch((error) => {
  globalThis.failure = String(error && error.stack ? error.stack : error);
});
