// A browser page, bundled by esbuild with the `browser` condition: the AWS
// SDK's S3 client and lib-storage on hwcrc/storage's web entry, against the
// object store of server.js (its address in ?s3=), which checks every
// checksum header. Sets globalThis.report for browser.test.js.
import { S3Client, PutObjectCommand, GetObjectCommand } from '@aws-sdk/client-s3';
import { Upload } from '@aws-sdk/lib-storage';
import { crc32, crc32c } from 'hwcrc';
import {
  AwsCrc32, AwsCrc32c, checksumAlgorithms, fullObjectChecksum, compositeChecksum, encodeChecksum, createVerifyTransform,
} from 'hwcrc/storage';
import pseudo from '../shared/pseudo-random.js';
import s3Client from './s3-client.js';

const MiB = 1024 * 1024;
const calls = s3Client.countUpdates(AwsCrc32, AwsCrc32c);

function newClient(options = {}) {
  return new S3Client(s3Client.clientOptions(checksumAlgorithms, new URLSearchParams(globalThis.location.search).get('s3'), options));
}

async function errorOf(promise) {
  try {
    await promise;
    return null;
  } catch (error) {
    return { name: error.name, code: error.code ?? null, message: String(error.message).slice(0, 200) };
  }
}

// All the bytes of a stream, read by hand: a Response made from an errored
// stream rejects with a TypeError of its own, not the stream's error.
async function readAll(stream) {
  const reader = stream.getReader();
  const pieces = [];
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    pieces.push(value);
  }
  const out = new Uint8Array(pieces.reduce((n, piece) => n + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

async function main() {
  const client = newClient();
  const report = { calls };
  const small = pseudo.pseudoRandomBytes(300_001, 11);
  const put = await client.send(new PutObjectCommand({ Bucket: 'b', Key: 'page-put', Body: small, ChecksumAlgorithm: 'CRC32C' }));
  report.put = put.ChecksumCRC32C;

  // Multipart: the parts checksummed here, joined in both of S3's forms.
  const partSize = 5 * MiB;
  const big = pseudo.pseudoRandomBytes(10 * MiB + 4321, 12);
  const pieces = [0, 1, 2].map((i) => big.subarray(i * partSize, (i + 1) * partSize));
  const full = await new Upload({
    client, partSize, params: { Bucket: 'b', Key: 'page-full', Body: big, ChecksumAlgorithm: 'CRC32C', ChecksumType: 'FULL_OBJECT' },
  }).done();
  report.full = { got: full.ChecksumCRC32C, joined: fullObjectChecksum('crc32c', pieces.map((p) => ({ checksum: crc32c(p), length: p.length }))) };
  const composite = await new Upload({ client, partSize, params: { Bucket: 'b', Key: 'page-composite', Body: big } }).done();
  report.composite = { got: composite.ChecksumCRC32, joined: compositeChecksum('crc32', pieces.map((p) => crc32(p))) };

  // A download the server corrupts: the SDK's validation finds it, and so
  // does the verifying transform when the SDK is not asked to.
  await client.send(new PutObjectCommand({ Bucket: 'b', Key: 'serve-corrupted', Body: small, ChecksumAlgorithm: 'CRC32C' }));
  const validated = await client.send(new GetObjectCommand({ Bucket: 'b', Key: 'serve-corrupted', ChecksumMode: 'ENABLED' }));
  report.sdkValidation = await errorOf(validated.Body.transformToByteArray());
  const plain = newClient({ responseChecksumValidation: 'WHEN_REQUIRED' });
  const got = await plain.send(new GetObjectCommand({ Bucket: 'b', Key: 'serve-corrupted' }));
  const verified = got.Body.transformToWebStream().pipeThrough(createVerifyTransform('crc32c', got.ChecksumCRC32C));
  report.verifyStream = await errorOf(readAll(verified));
  const good = await plain.send(new GetObjectCommand({ Bucket: 'b', Key: 'page-put' }));
  const passed = await readAll(good.Body.transformToWebStream().pipeThrough(createVerifyTransform('crc32c', good.ChecksumCRC32C)));
  report.verifyGood = passed.length === small.length && passed.every((byte, i) => byte === small[i]);
  report.expected = encodeChecksum(crc32c(small));
  return report;
}

main().then(
  (report) => {
    globalThis.report = report;
  },
  (error) => {
    globalThis.failure = (error && error.stack) || String(error);
  },
);
