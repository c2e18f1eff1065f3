'use strict';
// A seeded byte stream, for tests and benchmarks alike, so that a failing
// case can be replayed with HWCRC_TEST_SEED.
const crypto = require('node:crypto');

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

module.exports = { Random, seed };
