'use strict';
// Test helpers: a bit-at-a-time CRC that shares nothing with the module's
// kernels, and a seeded byte stream so that a failing case can be replayed
// with HWCRC_TEST_SEED.
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const CRC32_POLY = 0xedb88320;
const CRC32C_POLY = 0x82f63b78;

// Reflected CRC, register started at ~state and complemented at the end, so
// that a finished checksum continues as the next call's state.
function bitwise(poly, bytes, state = 0) {
  let r = ~state >>> 0;
  for (let i = 0; i < bytes.length; i++) {
    r ^= bytes[i];
    for (let k = 0; k < 8; k++) r = (r >>> 1) ^ (poly & -(r & 1));
  }
  return ~r >>> 0;
}

const reference = {
  crc32: (bytes, state) => bitwise(CRC32_POLY, bytes, state),
  crc32c: (bytes, state) => bitwise(CRC32C_POLY, bytes, state),
};

const seed = process.env.HWCRC_TEST_SEED || crypto.randomBytes(8).toString('hex');

// AES-128-CTR over zeros: a deterministic stream for a given seed.
class Random {
  constructor(label) {
    const key = crypto.createHash('sha256').update(`${seed}/${label}`).digest().subarray(0, 16);
    this.cipher = crypto.createCipheriv('aes-128-ctr', key, Buffer.alloc(16));
    this.words = new Uint32Array(0);
    this.next = 0;
  }
  // A fresh, unpooled Uint8Array of n bytes.
  bytes(n) {
    const out = new Uint8Array(n);
    out.set(this.cipher.update(Buffer.alloc(n)));
    return out;
  }
  uint32() {
    if (this.next === this.words.length) {
      this.words = new Uint32Array(this.bytes(4096).buffer);
      this.next = 0;
    }
    return this.words[this.next++];
  }
  // 0 <= result < n, for n up to 2^32.
  below(n) {
    return this.uint32() % n;
  }
  pick(items) {
    return items[this.below(items.length)];
  }
}

// What some tests use as an oracle or as an input and a runtime may lack
// (Node 18 lacks the first two, Windows POSIX tools, Bun the pool): the reason node:test prints
// when it skips them, or false where the runtime has it. A test that needs
// one names it in its options, so it skips with the reason instead of
// failing or passing without.
const lacks = {
  zlibCrc32: typeof zlib.crc32 !== 'function' && 'zlib.crc32 is missing in this runtime (Node.js has it from 20.15)',
  // A matrix leg names a reason of its own where making one would crash the
  // runtime itself, as Bun on arm64 does under qemu-user (its reservation
  // for the buffer fails, and it aborts).
  resizableBuffers:
    (typeof ArrayBuffer.prototype.resize !== 'function' &&
      'resizable ArrayBuffers are missing in this runtime (Node.js has them from 20)') ||
    (process.env.HWCRC_TEST_NO_RESIZABLE && `resizable ArrayBuffers: ${process.env.HWCRC_TEST_NO_RESIZABLE}`),
  // Windows: no mkfifo, gzip or script(1), no POSIX users or modes, and no
  // newline or backslash in a file name.
  posix: process.platform === 'win32' && 'needs POSIX tools and file names, which Windows lacks',
  bufferPool:
    Buffer.from('pooled?').buffer.byteLength === 7 && 'small Buffers are not cut from a shared pool in this runtime',
  // Deno's fs takes a path as UTF-8 text and replaces the bytes that are not,
  // so a file whose name is not UTF-8 can be neither made nor found by it.
  get byteFileNames() {
    if (process.platform === 'win32') return 'file names are UTF-16 on Windows, not bytes';
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-names-'));
    try {
      fs.writeFileSync(Buffer.concat([Buffer.from(`${dir}/`), Buffer.of(0x62, 0xff)]), '');
      const kept = fs.readdirSync(dir, { encoding: 'buffer' }).some((name) => name.equals(Buffer.of(0x62, 0xff)));
      return !kept && 'file names that are not UTF-8 are replaced by their UTF-8 reading in this runtime';
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  },
  // The runtime matrix runs the suite from the unpacked tarball, installed in
  // a project's node_modules: what belongs to the repository (its README,
  // a build to pack) is tested from a checkout instead.
  checkout:
    path.basename(path.resolve(__dirname, '../../..')) === 'node_modules' &&
    'runs from an installed package; the repository checkout is tested on its own',
};
// The first reason among the named needs, for a test's `skip` option.
const skipUnless = (...needs) => ({ skip: needs.map((need) => lacks[need]).find(Boolean) || false });

const hex = (n) => `0x${n.toString(16).padStart(8, '0')}`;

module.exports = { reference, Random, seed, hex, lacks, skipUnless };
