// Typed use of the browser entries, under the `browser` condition with the
// DOM's types and no Node.js types.
import { crc32c } from 'hwcrc';
import { createHash, createChecksumTransform, hashStream, Hash } from 'hwcrc/hash';
import { crc32Combine } from 'hwcrc/combine';

const hash: Hash = createHash('crc32').update('text').update(new Uint8Array(2));
const bytes: Uint8Array = hash.digest('buffer');
// @ts-expect-error: only UTF-8 strings here
hash.update('616263', 'hex');

async function upload(file: File, response: Response): Promise<string> {
  const through = createChecksumTransform('crc32c');
  await file.stream().pipeThrough(through).pipeTo(new WritableStream());
  const whole: Hash = await hashStream('crc32', response);
  // @ts-expect-error: a string is not a source
  await hashStream('crc32', 'text');
  return through.digest('base64') + whole.digest('hex') + crc32Combine(crc32c('a'), 0, 0);
}

export { bytes, upload };
