'use strict';
// What the Node.js test (s3.test.js) and the browser page (page.mjs) share:
// a count of the update() calls the SDK makes on hwcrc's checksums, and the
// S3 client's options. The one line of configuration is
// `checksumAlgorithms`; the rest points the client at the local server with
// fake credentials.

// Every update() made on the two checksum classes, by algorithm.
function countUpdates(AwsCrc32, AwsCrc32c) {
  const calls = { crc32: 0, crc32c: 0 };
  for (const [algorithm, Checksum] of [['crc32', AwsCrc32], ['crc32c', AwsCrc32c]]) {
    const update = Checksum.prototype.update;
    Checksum.prototype.update = function counted(chunk) {
      calls[algorithm]++;
      return update.call(this, chunk);
    };
  }
  return calls;
}

function clientOptions(checksumAlgorithms, endpoint, options = {}) {
  return {
    checksumAlgorithms,
    region: 'us-east-1',
    endpoint,
    forcePathStyle: true,
    credentials: { accessKeyId: 'AKIAFAKEFAKEFAKEFAKE', secretAccessKey: 'fake/secret/key' },
    maxAttempts: 1,
    ...options,
  };
}

module.exports = { countUpdates, clientOptions };
