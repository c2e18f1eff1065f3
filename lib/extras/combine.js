'use strict';
// The checksum of A followed by B from crc(A), crc(B) and the length of B.
//
// Over GF(2), a CRC register advanced over n more bytes is multiplied by
// x^(8n) modulo the generator P, and the data adds its own term. For finished
// checksums (register preset to all ones and complemented at the end) the two
// all-ones terms cancel, which leaves
//
//   crc(A || B) = crc(A) * x^(8 * len(B)) mod P  xor  crc(B).
//
// x^(8n) mod P is the product of x^(8 * 2^k) mod P over the set bits k of n,
// so the cost grows with the number of bits in n, not with n. Polynomials are
// kept reflected like the registers: bit 31 holds x^0, bit 0 holds x^31.

const { CRC32, CRC32C } = require('../polynomials.js');
const { invalidArgType, outOfRange, checkChecksum } = require('./errors.js');

const TWO_32 = 4294967296;
const MAX_BITS = 53; // lengths up to Number.MAX_SAFE_INTEGER

// a * b mod P, both reflected.
function multiplyMod(a, b, poly) {
  let product = 0;
  for (let bit = 0x80000000; a !== 0; bit >>>= 1) {
    if (a & bit) {
      product ^= b;
      a = (a & ~bit) >>> 0;
    }
    b = b & 1 ? (b >>> 1) ^ poly : b >>> 1;
  }
  return product >>> 0;
}

// powers[k] = x^(8 * 2^k) mod P.
function powersOf(poly) {
  const powers = new Array(MAX_BITS);
  powers[0] = 0x00800000; // x^8
  for (let k = 1; k < MAX_BITS; k++) powers[k] = multiplyMod(powers[k - 1], powers[k - 1], poly);
  return powers;
}

function checkLength(value) {
  if (typeof value === 'bigint') {
    if (value < 0n || value > BigInt(Number.MAX_SAFE_INTEGER)) {
      throw outOfRange('lengthB', 'an integer >= 0 and <= 2^53 - 1', `${value}n`);
    }
    return Number(value);
  }
  if (typeof value !== 'number') throw invalidArgType('lengthB', 'of type number or bigint', value);
  if (!Number.isSafeInteger(value) || value < 0) {
    throw outOfRange('lengthB', 'an integer >= 0 and <= 2^53 - 1', value);
  }
  return value;
}

function combiner(poly) {
  const powers = powersOf(poly);
  return function combine(a, b, lengthB) {
    checkChecksum('a', a);
    checkChecksum('b', b);
    const length = checkLength(lengthB);
    // Split the length so that bit operations, which work on 32 bits, see it all.
    let low = length >>> 0;
    let high = Math.floor(length / TWO_32);
    let shift = 0x80000000; // x^0
    for (let k = 0; low !== 0; k++, low >>>= 1) {
      if (low & 1) shift = multiplyMod(shift, powers[k], poly);
    }
    for (let k = 32; high !== 0; k++, high >>>= 1) {
      if (high & 1) shift = multiplyMod(shift, powers[k], poly);
    }
    return (multiplyMod(shift, a, poly) ^ b) >>> 0;
  };
}

const crc32Combine = combiner(CRC32);
const crc32cCombine = combiner(CRC32C);
Object.defineProperty(crc32Combine, 'name', { value: 'crc32Combine' });
Object.defineProperty(crc32cCombine, 'name', { value: 'crc32cCombine' });

exports.crc32Combine = crc32Combine;
exports.crc32cCombine = crc32cCombine;
