'use strict';
// Text forms of a 32-bit checksum. Hex and the bytes are big-endian, the
// order in which checksums are usually printed and the order object stores
// expect in their base64 checksum headers.

function toHex(value) {
  return value.toString(16).padStart(8, '0');
}

function toBytes(value) {
  const bytes = Buffer.allocUnsafe(4);
  bytes.writeUInt32BE(value, 0);
  return bytes;
}

function toBase64(value) {
  return toBytes(value).toString('base64');
}

module.exports = { toHex, toBytes, toBase64 };
