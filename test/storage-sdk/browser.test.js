'use strict';
// page.mjs in headless Chromium: the S3 client and lib-storage bundled for
// the browser on hwcrc/storage's web entry, against server.js, which checks
// every checksum header against its body and works out the multipart
// checksums from the whole object with CRCs of its own. Run by
// test/suites/79-storage-sdk.js, with the fixture's node_modules on NODE_PATH.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { runInChromium } = require('../browser/chromium.js');
const { createServer, crc, b64 } = require('./server.js');
const pseudo = require('../shared/pseudo-random.js');

test('the S3 client in Chromium uploads and downloads on hwcrc/storage, checked by the server', { timeout: 300000 }, async () => {
  const store = createServer();
  const endpoint = await store.listen();
  try {
    const nodePaths = (process.env.NODE_PATH || '').split(path.delimiter).filter(Boolean);
    const { report } = await runInChromium(path.join(__dirname, 'page.mjs'), { query: `?s3=${encodeURIComponent(endpoint)}`, nodePaths });
    const small = pseudo.pseudoRandomBytes(300_001, 11);
    const big = pseudo.pseudoRandomBytes(10 * 1024 * 1024 + 4321, 12);
    // Every checksum the page's SDK sent, found right by the server: two
    // PutObjects, three parts in each of two uploads.
    const sent = store.log.map((c) => `${c.op} ${c.algorithm} ${c.ok}`);
    assert.deepEqual(sent.sort(), [
      'PutObject crc32c true', 'PutObject crc32c true',
      ...Array(3).fill('UploadPart crc32 true'), ...Array(3).fill('UploadPart crc32c true'),
    ].sort());
    assert.ok(report.calls.crc32 > 0 && report.calls.crc32c > 0, `the SDK used hwcrc's checksums: ${JSON.stringify(report.calls)}`);
    assert.equal(report.put, b64(crc('crc32c', small)));
    assert.equal(report.expected, report.put);
    // The server's CRC of the whole object, and of the parts' raw checksums.
    assert.deepEqual(report.full, { got: b64(crc('crc32c', big)), joined: b64(crc('crc32c', big)) });
    const partSums = Buffer.concat([0, 1, 2].map((i) => Buffer.from(b64(crc('crc32', big.subarray(i * 5242880, (i + 1) * 5242880))), 'base64')));
    const composite = `${b64(crc('crc32', partSums))}-3`;
    assert.deepEqual(report.composite, { got: composite, joined: composite });
    assert.match(report.sdkValidation?.message ?? '', /Checksum mismatch/);
    assert.equal(report.verifyStream?.code, 'HWCRC_CHECKSUM_MISMATCH');
    assert.equal(report.verifyGood, true);
  } finally {
    await store.close();
  }
});
