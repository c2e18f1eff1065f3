// Typed use of hwcrc/storage from CommonJS (and, under the bundler config,
// as a module), with the shapes the object-store SDKs declare for what they
// take, written here as they type them.
import {
  AwsCrc32, AwsCrc32c, checksumAlgorithms, crc32cGenerator, Crc32cValidator, combineParts, fullObjectChecksum,
  compositeChecksum, amzChecksumHeaders, parseAmzChecksum, googHashHeader, parseGoogHash, createVerifyStream,
  createVerifyTransform, VerifyStream, type Part,
} from 'hwcrc/storage';
import { pipeline } from 'node:stream/promises';
import { Readable, Writable } from 'node:stream';

// The AWS SDK's Checksum and its constructor, and GCS's validator generator.
interface Checksum {
  update(chunk: Uint8Array): void;
  digest(): Promise<Uint8Array>;
  reset(): void;
  copy?(): Checksum;
}
type ChecksumConstructor = new (secret?: string | ArrayBuffer | ArrayBufferView) => Checksum;
interface CRC32CValidator {
  toString: () => string;
  validate: (value: string) => boolean;
  update: (data: Buffer) => void;
}
const awsOptions: { checksumAlgorithms?: { CRC32?: ChecksumConstructor; CRC32C?: ChecksumConstructor } } = { checksumAlgorithms };
const byHand: ChecksumConstructor[] = [AwsCrc32, AwsCrc32c];
const gcsOptions: { crc32cGenerator?: () => CRC32CValidator } = { crc32cGenerator };

const parts: Part[] = [{ checksum: 'AAAAAA==', length: 5 }, { checksum: 7, length: 10n }];
const whole: number = combineParts('crc32c', parts);
const header: string = fullObjectChecksum('crc32', parts) + compositeChecksum('crc32c', ['AAAAAA==', 1]);
const headers: Record<string, string> = amzChecksumHeaders('crc32c', whole);
const parsed = parseAmzChecksum(headers, 'crc32c');
const partsCount: number | null = parsed === null ? null : parsed.parts;
const goog: number | null = parseGoogHash(googHashHeader(whole, 'XrY7u+Ae7tCTyyK7j1rNww==')).crc32c;
const validator: Crc32cValidator = Crc32cValidator.from(whole);
// @ts-expect-error: only CRC-32 and CRC-32C
combineParts('md5', parts);

async function verify(body: Readable, web: ReadableStream<Uint8Array>): Promise<number> {
  const check: VerifyStream = createVerifyStream('crc32c', header);
  await pipeline(body, check, new Writable({ write: (_chunk, _encoding, done) => done() }));
  const pair = createVerifyTransform('crc32', 0);
  await web.pipeThrough(pair).pipeTo(new WritableStream());
  return check.digest() ^ check.expected ^ pair.digest();
}

export { awsOptions, byHand, gcsOptions, partsCount, goog, validator, verify };
