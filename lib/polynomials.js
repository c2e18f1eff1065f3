'use strict';
// The two generator polynomials, reflected as the registers are (bit 31
// holds x^0): CRC-32 (ISO-HDLC, as zlib's) and CRC-32C (Castagnoli). The
// tables of short-input.js, which the WebAssembly build's start-up check
// uses too, and combine's powers are made from these.
module.exports = { CRC32: 0xedb88320, CRC32C: 0x82f63b78 };
