'use strict';
// Loads the module through the package entry with the native backend
// demanded, and checks both checksums against the bit-at-a-time reference on
// random lengths (past the folding kernels' stretches) at random offsets, in
// one call and continued in two. Prints "<arch> native <cases>" when all match.
//   HWCRC_BINARY=... HWCRC_BACKEND=native node test/hosts/check-binary.js
const path = require('node:path');
const hwcrc = require(path.join(__dirname, '..', '..'));
const backend = require(path.join(__dirname, '..', '..', 'lib', 'backend', 'info.js'));
const { reference } = require('../shared/reference.js');
const { Random, seed } = require('../shared/random.js');

if (backend.name !== 'native') throw new Error(`backend is ${backend.name}, not native`);
const random = new Random('check-binary');
const pool = random.bytes(64 * 1024 + 64);
let cases = 0;
for (let i = 0; i < 60; i++) {
  const offset = random.below(64);
  const length = i < 20 ? random.below(512) : random.below(64 * 1024);
  const bytes = pool.subarray(offset, offset + length);
  const split = random.below(length + 1);
  for (const kind of ['crc32', 'crc32c']) {
    const want = reference[kind](bytes);
    const whole = hwcrc[kind](bytes);
    const continued = hwcrc[kind](bytes.subarray(split), hwcrc[kind](bytes.subarray(0, split)));
    if (whole !== want || continued !== want) {
      throw new Error(`${kind}: ${length} bytes at offset ${offset} (seed ${seed}): got ${whole} and ${continued}, want ${want}`);
    }
    cases++;
  }
}
console.log(`${process.arch} ${backend.name} ${cases}`);
