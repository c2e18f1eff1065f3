'use strict';
// Preloaded (node -r) into a Node.js older than 20.15, which has no
// zlib.crc32: the tests use it as a CRC-32 that shares no code with the
// module, so it is stood in for by a byte-at-a-time table loop made here from
// the polynomial, with zlib.crc32's interface: (string as UTF-8 or a view,
// value = 0) -> unsigned 32-bit checksum, continued from `value`.
const zlib = require('node:zlib');
const { polynomials } = require('../shared/reference.js');

if (typeof zlib.crc32 !== 'function') {
  const table = new Uint32Array(256);
  for (let i = 0; i < 256; i++) {
    let r = i;
    for (let k = 0; k < 8; k++) r = (r >>> 1) ^ (polynomials.crc32 & -(r & 1));
    table[i] = r >>> 0;
  }
  const bytesOf = (data) => {
    if (typeof data === 'string') return Buffer.from(data, 'utf8');
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    throw new TypeError('zlib.crc32 stand-in: data must be a string or an ArrayBuffer view');
  };
  zlib.crc32 = function crc32(data, value = 0) {
    const bytes = bytesOf(data);
    let r = ~value >>> 0;
    for (let i = 0; i < bytes.length; i++) r = (r >>> 8) ^ table[(r ^ bytes[i]) & 0xff];
    return ~r >>> 0;
  };
  process.emitWarning(`Node.js ${process.version} has no zlib.crc32: the tests use a table loop in its place`);
}
