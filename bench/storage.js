'use strict';
// hwcrc/storage's checksum objects beside the ones the SDKs use by default,
// through the same calls the SDKs make (update over a body in chunks, then
// digest): the AWS SDK's Crc32 and Crc32c (@aws-sdk/checksums) and GCS's
// CRC32C class. The SDKs come from build/storage-sdk/, where
// test/suites/79-storage-sdk.js installs them. Each round times every entry
// once, in a fresh random order, so a change in the machine's speed lands on
// all alike; a rate is the median over the rounds, and a ratio the median of
// each round's ratio.
//   node bench/storage.js [--rounds N]
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const sdk = path.join(root, 'build/storage-sdk/node_modules');
const fromSdk = (name) => require(require.resolve(name, { paths: [sdk] }));
const { reference } = require(path.join(root, 'test/shared/reference.js'));
const { pseudoRandomBytes } = require(path.join(root, 'test/shared/pseudo-random.js'));
const storage = require(path.join(root, 'lib/extras/storage.js'));

let aws;
let gcs;
try {
  aws = fromSdk('@aws-sdk/checksums/crc');
  gcs = fromSdk('@google-cloud/storage');
} catch (error) {
  console.error(`bench/storage.js: the SDKs are not in build/storage-sdk (HWCRC_SUITES=79-storage-sdk npm test installs them): ${error.message}`);
  process.exit(1);
}

const rounds = Number(process.argv[process.argv.indexOf('--rounds') + 1]) || 15;
const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const body = Buffer.from(pseudoRandomBytes(8 * 1024 * 1024, 31));

// [label, make, read the result as a number]; each pair is hwcrc first.
const AWS = async (sum) => Buffer.from(await sum.digest()).readUInt32BE(0);
const GCS = (sum) => Buffer.from(sum.toString(), 'base64').readUInt32BE(0);
const pairs = [
  ['AWS Checksum CRC-32C', ['hwcrc AwsCrc32c', () => new storage.AwsCrc32c(), AWS], ['@aws-sdk/checksums Crc32c', () => new aws.Crc32c(), AWS], reference.crc32c],
  ['AWS Checksum CRC-32', ['hwcrc AwsCrc32', () => new storage.AwsCrc32(), AWS], ['@aws-sdk/checksums Crc32', () => new aws.Crc32(), AWS], reference.crc32],
  ['GCS CRC32C validator', ['hwcrc crc32cGenerator', () => storage.crc32cGenerator(), GCS], ['@google-cloud/storage CRC32C', () => new gcs.CRC32C(), GCS], reference.crc32c],
];

async function time([, make, read], chunk) {
  const sum = make();
  const start = process.hrtime.bigint();
  for (let at = 0; at < body.length; at += chunk) sum.update(body.subarray(at, at + chunk));
  const value = await read(sum);
  return { seconds: Number(process.hrtime.bigint() - start) / 1e9, value };
}

async function main() {
  console.log(`${rounds} rounds over ${body.length / 1048576} MiB in 64 KiB chunks (as a stream gives them) and whole; Node.js ${process.version}`);
  for (const chunk of [64 * 1024, body.length]) {
    for (const [title, ours, peer, ref] of pairs) {
      const want = ref(body);
      const rates = { ours: [], peer: [], ratio: [] };
      for (let round = 0; round < rounds + 1; round++) {
        const order = Math.random() < 0.5 ? [ours, peer] : [peer, ours];
        const got = new Map();
        for (const entry of order) got.set(entry, await time(entry, chunk));
        for (const [entry, { value }] of got) if (value !== want) throw new Error(`${entry[0]} gave a wrong checksum`);
        if (round === 0) continue; // warm-up
        const [a, b] = [got.get(ours).seconds, got.get(peer).seconds];
        rates.ours.push(body.length / a / 1e9);
        rates.peer.push(body.length / b / 1e9);
        rates.ratio.push(b / a);
      }
      const size = chunk === body.length ? 'whole' : '64 KiB chunks';
      console.log(
        `${title.padEnd(22)} ${size.padEnd(14)} ${ours[0]} ${median(rates.ours).toFixed(2)} GB/s, ${peer[0]} ${median(rates.peer).toFixed(2)} GB/s: ${median(rates.ratio).toFixed(1)}x`,
      );
    }
  }
}

main();
