'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { crc32, crc32c } = require('hwcrc');
const { crc32Combine, crc32cCombine } = require('hwcrc/combine');
const { polynomials } = require('../../shared/reference.js');
const { Random, seed } = require('../../shared/random.js');

const kinds = [
  ['crc32', crc32, crc32Combine, polynomials.crc32],
  ['crc32c', crc32c, crc32cCombine, polynomials.crc32c],
];

// An independent way to move a checksum over n zero bytes' worth of
// polynomial degree: plain (unreflected) polynomials in BigInt, with the
// exponent 8n walked bit by bit as a BigInt.
function reflect32(v) {
  let out = 0n;
  for (let i = 0n; i < 32n; i++) if ((v >> i) & 1n) out |= 1n << (31n - i);
  return out;
}
function polyMulMod(a, b, p) {
  let product = 0n;
  for (let i = 0n; i < 32n; i++) if ((b >> i) & 1n) product ^= a << i;
  for (let i = 62n; i >= 32n; i--) if ((product >> i) & 1n) product ^= p << (i - 32n);
  return product;
}
function referenceCombine(poly, a, b, n) {
  const p = (1n << 32n) | reflect32(BigInt(poly)); // full generator, x^32 included
  let result = 1n;
  let base = 2n; // x
  for (let e = 8n * BigInt(n); e > 0n; e >>= 1n) {
    if (e & 1n) result = polyMulMod(result, base, p);
    base = polyMulMod(base, base, p);
  }
  const shifted = reflect32(polyMulMod(reflect32(BigInt(a)), result, p));
  return Number(shifted ^ BigInt(b));
}

test('joins the checksums of random splits, empty parts included', { diagnostic: seed }, () => {
  const random = new Random('combine splits');
  for (const [name, fn, combine] of kinds) {
    for (let round = 0; round < 300; round++) {
      const length = round < 10 ? round : random.below(round % 10 === 0 ? 200_000 : 3000);
      const data = random.bytes(length);
      const cut = random.pick([0, length, random.below(length + 1)]);
      const a = fn(data.subarray(0, cut));
      const b = fn(data.subarray(cut));
      assert.equal(combine(a, b, length - cut), fn(data), `${name}: ${length} bytes cut at ${cut} (seed ${seed})`);
    }
    // Three parts joined in either order of grouping.
    const [x, y, z] = [random.bytes(17), random.bytes(1000), random.bytes(4096)];
    const left = combine(combine(fn(x), fn(y), y.length), fn(z), z.length);
    const right = combine(fn(x), combine(fn(y), fn(z), z.length), y.length + z.length);
    assert.equal(left, fn(Buffer.concat([x, y, z])), name);
    assert.equal(right, left, name);
  }
});

test('lengths up to 2^53 - 1 agree with a BigInt reference', { diagnostic: seed }, () => {
  const random = new Random('combine lengths');
  // Around the 32-bit boundary and the top: where a split of the length goes wrong.
  const lengths = [0, 1, 2 ** 31 - 1, 2 ** 31, 2 ** 32 - 1, 2 ** 32, 2 ** 32 + 1, 2 ** 33 + 5, 2 ** 52, 2 ** 53 - 1];
  for (let i = 0; i < 20; i++) lengths.push(random.uint32() * 2 ** 21 + random.below(2 ** 21));
  for (const [name, , combine, poly] of kinds) {
    for (const n of lengths) {
      const a = random.uint32();
      const b = random.uint32();
      assert.equal(combine(a, b, n), referenceCombine(poly, a, b, n), `${name}, length ${n} (seed ${seed})`);
      assert.equal(combine(a, b, BigInt(n)), combine(a, b, n), `${name}, length ${n}n`);
    }
  }
});

test('bad arguments throw errors with codes', () => {
  // [what, arguments, error class, code]
  const cases = [
    ['a not a number', ['1', 0, 0], TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['b missing', [1], TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['a negative', [-1, 0, 0], RangeError, 'ERR_OUT_OF_RANGE'],
    ['b above 32 bits', [0, 2 ** 32, 0], RangeError, 'ERR_OUT_OF_RANGE'],
    ['a fractional', [0.5, 0, 0], RangeError, 'ERR_OUT_OF_RANGE'],
    ['length missing', [0, 0], TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['length a string', [0, 0, '5'], TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['length negative', [0, 0, -1], RangeError, 'ERR_OUT_OF_RANGE'],
    ['length fractional', [0, 0, 1.5], RangeError, 'ERR_OUT_OF_RANGE'],
    ['length NaN', [0, 0, NaN], RangeError, 'ERR_OUT_OF_RANGE'],
    ['length 2^53', [0, 0, 2 ** 53], RangeError, 'ERR_OUT_OF_RANGE'],
    ['length -1n', [0, 0, -1n], RangeError, 'ERR_OUT_OF_RANGE'],
    ['length 2^53n', [0, 0, 2n ** 53n], RangeError, 'ERR_OUT_OF_RANGE'],
  ];
  for (const [, , combine] of kinds) {
    for (const [what, args, ErrorClass, code] of cases) {
      assert.throws(() => combine(...args), (err) => err instanceof ErrorClass && err.code === code, `${combine.name}: ${what}`);
    }
  }
});
