'use strict';
// The bitwise reference, for tests and benchmarks alike: a bit-at-a-time CRC
// written from the definition, sharing nothing with the module's code or
// constants (lib/polynomials.js and src/checksum/crc.h are the module's own),
// so a wrong constant there cannot hide. Plain CommonJS that needs nothing of
// Node.js, so a browser page's bundle, a workerd app and Deno with no
// permission beyond reading can load it too.

// The generator polynomials, reflected as the registers are (bit 31 holds
// x^0): CRC-32 0x04C11DB7 and CRC-32C 0x1EDC6F41.
const polynomials = { crc32: 0xedb88320, crc32c: 0x82f63b78 };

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
  crc32: (bytes, state) => bitwise(polynomials.crc32, bytes, state),
  crc32c: (bytes, state) => bitwise(polynomials.crc32c, bytes, state),
};

const hex = (n) => `0x${n.toString(16).padStart(8, '0')}`;

module.exports = { polynomials, bitwise, reference, hex };
