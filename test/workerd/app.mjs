// The worker of the workerd test, bundled by esbuild as a Workers project
// bundles one (the `workerd` condition, `.wasm` files copied beside the
// bundle as modules). Each path answers with JSON:
//   GET  /contract  the contract report (contract.mjs) of the edge entry
//   GET  /streams   the shared stream cases through `hwcrc/hash`
//   GET  /combine   the combine check
//   POST /hash      the body through the transform (CRC-32) and hashStream
//                   (CRC-32C), with its length
//   POST /storage   hwcrc/storage over the body: the AWS and GCS shapes, its
//                   halves joined, and the verifying transform against the
//                   x-expected header
//   GET  /damaged   the report of test/wasm/damaged-cases.js, for a worker
//                   given a damaged build
import hwcrc from 'hwcrc';
import backend from 'hwcrc/backend';
import * as api from 'hwcrc/hash';
import { crc32Combine, crc32cCombine } from 'hwcrc/combine';
import * as storage from 'hwcrc/storage';
import { contractReport } from '../browser/contract.mjs';
import { runCases } from '../js/extras/web-stream-cases.js';
import { damagedReport } from '../wasm/damaged-cases.js';

async function hashBody(request) {
  let length = 0;
  const counted = new TransformStream({
    transform(chunk, controller) {
      length += chunk.byteLength;
      controller.enqueue(chunk);
    },
  });
  const transform = api.createChecksumTransform('crc32');
  const hash = await api.hashStream('crc32c', request.body.pipeThrough(transform).pipeThrough(counted));
  return { length, crc32: transform.digest('hex'), crc32c: hash.digest('base64'), bytes: Array.from(hash.digest('buffer')) };
}

async function storageBody(request) {
  const expected = request.headers.get('x-expected');
  const halves = [];
  let mismatch = null;
  const verified = request.body.pipeThrough(storage.createVerifyTransform('crc32c', expected));
  const reader = verified.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      halves.push(value);
    }
  } catch (error) {
    mismatch = error.code;
  }
  const body = new Uint8Array(await new Blob(halves).arrayBuffer());
  const aws = new storage.AwsCrc32c();
  aws.update(body);
  const gcs = storage.crc32cGenerator();
  gcs.update(body);
  const cut = body.length >> 1;
  const parts = [body.subarray(0, cut), body.subarray(cut)].map((part) => ({ checksum: hwcrc.crc32c(part), length: part.length }));
  return { aws: Array.from(await aws.digest()), gcs: gcs.toString(), full: storage.fullObjectChecksum('crc32c', parts), mismatch };
}

const routes = {
  'GET /contract': () => contractReport(hwcrc, backend),
  'GET /streams': () => runCases(api),
  'GET /combine': () => [crc32Combine(hwcrc.crc32('12345'), hwcrc.crc32('6789'), 4), crc32cCombine(hwcrc.crc32c('12345'), hwcrc.crc32c('6789'), 4n)],
  'POST /hash': hashBody,
  'POST /storage': storageBody,
  'GET /damaged': () => damagedReport(hwcrc, api),
};

export default {
  async fetch(request) {
    const route = routes[`${request.method} ${new URL(request.url).pathname}`];
    if (!route) return new Response('no such route', { status: 404 });
    try {
      return Response.json(await route(request));
    } catch (error) {
      return Response.json({ failure: String(error && error.stack) }, { status: 500 });
    }
  },
};
