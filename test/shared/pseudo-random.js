'use strict';
// Bytes that are the same wherever they are made, a browser page included (it
// uses nothing of Node.js): a xorshift stream from a seed.
function pseudoRandomBytes(length, seed) {
  const out = new Uint8Array(length);
  let x = seed | 1;
  for (let i = 0; i < length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x;
  }
  return out;
}

module.exports = { pseudoRandomBytes };
