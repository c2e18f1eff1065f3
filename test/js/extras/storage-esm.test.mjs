// hwcrc/storage from an ES module: every name its types declare is a named
// export Node.js finds in the CommonJS file, the same object require() gives.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import storage, {
  AwsCrc32, AwsCrc32c, checksumAlgorithms, Crc32cValidator, crc32cGenerator, combineParts, fullObjectChecksum,
  compositeChecksum, encodeChecksum, decodeChecksum, parseChecksumHeader, amzChecksumHeaders, parseAmzChecksum,
  googHashHeader, parseGoogHash, createVerifyTransform, VerifyStream, createVerifyStream,
} from 'hwcrc/storage';

const named = {
  AwsCrc32, AwsCrc32c, checksumAlgorithms, Crc32cValidator, crc32cGenerator, combineParts, fullObjectChecksum,
  compositeChecksum, encodeChecksum, decodeChecksum, parseChecksumHeader, amzChecksumHeaders, parseAmzChecksum,
  googHashHeader, parseGoogHash, createVerifyTransform, VerifyStream, createVerifyStream,
};

test('hwcrc/storage has the same named exports in ESM as in CommonJS', () => {
  const required = createRequire(import.meta.url)('hwcrc/storage');
  assert.deepEqual(Object.keys(named).sort(), Object.keys(required).sort());
  for (const [name, value] of Object.entries(named)) assert.equal(value, required[name], name);
  assert.equal(storage, required);
  assert.deepEqual(checksumAlgorithms, { CRC32: AwsCrc32, CRC32C: AwsCrc32c });
});
