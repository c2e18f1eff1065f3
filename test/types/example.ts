// Typed use of the package from CommonJS, compiled against the packed package
// by test/suites/15-extras.js; each @ts-expect-error line must really be
// an error.
import { crc32, crc32c } from 'hwcrc';
import { createHash, createChecksumStream, createChecksumTransform, hashStream, getHashes, Hash, ChecksumStream, type Algorithm, type Encoding } from 'hwcrc/hash';
import { crc32Combine, crc32cCombine } from 'hwcrc/combine';
import * as backend from 'hwcrc/backend';
import { crc32File, crc32cFile, type FileChecksumOptions } from 'hwcrc/file';
import { pipeline } from 'node:stream/promises';
import { createReadStream, createWriteStream } from 'node:fs';

const first: number = crc32('hello');
const joined: number = crc32c(new Uint8Array([1, 2, 3]), crc32c(Buffer.from('abc')));
crc32('x', null);
// @ts-expect-error: numbers are not input
crc32(5);
// @ts-expect-error: the state is a number
crc32c('x', '1');

const hash: Hash = createHash('crc32c', first).update('text').update(new Uint8Array(4));
const value: number = hash.digest();
const hex: string = hash.digest('hex');
const base64: string = hash.digest('base64');
const bytes: Buffer = hash.digest('buffer');
const copy: Hash = hash.copy();
const name: Algorithm = copy.algorithm;
const names: Algorithm[] = getHashes();
const encoding: Encoding = Math.random() < 0.5 ? 'hex' : 'buffer';
const encoded: string | Buffer = hash.digest(encoding);
hash.update('616263', 'hex').update(new Uint16Array(2)).update(new DataView(new ArrayBuffer(4)));
// @ts-expect-error: an encoding is for strings only
hash.update(new Uint8Array(1), 'hex');
// @ts-expect-error: unknown algorithm
createHash('md5');
// @ts-expect-error: unknown encoding
hash.digest('latin1');
// @ts-expect-error: a digest with an encoding is not a number
const wrong: number = hash.digest('hex');

async function streamed(file: string): Promise<string> {
  const h = createHash('crc32');
  await pipeline(createReadStream(file), h);
  return h.digest('base64');
}

async function forwarded(file: string, copy: string): Promise<number> {
  const through: ChecksumStream = createChecksumStream('crc32c');
  await pipeline(createReadStream(file), through, createWriteStream(copy));
  return through.digest() ^ through.digest('buffer').length;
}

const combined: number = crc32Combine(first, joined, 3) ^ crc32cCombine(1, 2, 2n ** 40n);
// @ts-expect-error: the length is a number or a bigint
crc32Combine(1, 2, '3');

async function whole(file: string, fd: number): Promise<number> {
  const options: FileChecksumOptions = { signal: AbortSignal.timeout(1000), initialState: 0 };
  const byName: number = await crc32File(file, options);
  // @ts-expect-error: the state is a number
  await crc32cFile(fd, { initialState: '0' });
  return byName ^ (await crc32cFile(new URL('file:///x'))) ^ (await crc32cFile(fd));
}

export { value, hex, base64, bytes, name, names, wrong, streamed, encoded, forwarded, combined, whole };

const backendName: 'native' | 'wasm' = backend.name;
const simd: boolean = backend.simd;
// @ts-expect-error: there are two backends
const other: 'js' = backend.name;
export { backendName, simd, other };

async function webStreamed(response: Response): Promise<string> {
  const through = createChecksumTransform('crc32c');
  await new Blob(['abc']).stream().pipeThrough(through).pipeTo(new WritableStream());
  const read: Hash = await hashStream('crc32', response.body ?? new Blob([]));
  // @ts-expect-error: a string is not a source
  await hashStream('crc32', 'text');
  return through.digest('hex') + read.digest('base64') + through.digest('buffer').length;
}
export { webStreamed };
