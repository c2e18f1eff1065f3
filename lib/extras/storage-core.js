'use strict';
// Checksums in the shapes the object-store SDKs take, over any crc32/crc32c
// pair and using no Node.js API, so that Node.js, browsers and edge runtimes
// share it:
//
// - AwsCrc32/AwsCrc32c: the AWS SDK's Checksum interface (update, a digest
//   that resolves to the four big-endian bytes, reset, copy), for the S3
//   client's `checksumAlgorithms`.
// - crc32cGenerator: Google Cloud Storage's validator factory (update,
//   validate, and the base64 digest from toString).
// - The checksum of a multipart object from its parts' checksums, in S3's
//   full-object form (the CRC of the whole object) and composite form (the
//   CRC of the parts' raw checksums, then `-<parts>`).
// - The header forms: x-amz-checksum-crc32 / -crc32c (base64 of the four
//   big-endian bytes) and x-goog-hash (`crc32c=<base64>`, beside `md5=`).
// - A WHATWG TransformStream that errors at its end when the data's checksum
//   is not the one expected.

const { invalidArgType, invalidArgValue, checkChecksum } = require('./errors.js');
const { crc32Combine, crc32cCombine } = require('./combine.js');

const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const SEXTETS = new Map([...BASE64].map((c, i) => [c, i]));
const ALGORITHMS = ['crc32', 'crc32c'];
const NAMES = { crc32: 'CRC-32', crc32c: 'CRC-32C' };
// S3 takes at most 10000 parts; a composite checksum names their number.
const MAX_PARTS = 10000;
// Four bytes in base64: five full sextets, one of two bits and four zero
// bits, then the padding. Anything else is not the base64 of four bytes.
const CHECKSUM_TEXT = /^[A-Za-z0-9+/]{5}[AQgw]==$/;
const COMPOSITE_TEXT = /^([A-Za-z0-9+/]{5}[AQgw]==)-([1-9][0-9]{0,4})$/;
// MD5 in base64: sixteen bytes, 21 full sextets, one of two bits, padding.
const MD5_TEXT = /^[A-Za-z0-9+/]{21}[AQgw]==$/;

function encodeChecksum(value) {
  checkChecksum('value', value);
  let text = '';
  for (let shift = 26; shift >= 2; shift -= 6) text += BASE64[(value >>> shift) & 63];
  return `${text}${BASE64[(value & 3) << 4]}==`;
}

function base64Value(text) {
  let value = 0;
  for (let i = 0; i < 5; i++) value = value * 64 + SEXTETS.get(text[i]);
  return (value * 4 + (SEXTETS.get(text[5]) >>> 4)) >>> 0;
}

function bigEndianBytes(value) {
  return new Uint8Array([value >>> 24, (value >>> 16) & 0xff, (value >>> 8) & 0xff, value & 0xff]);
}

// The bytes under a view, as a Uint8Array (the view itself when it is one).
// Another view of a detached buffer has no bytes, as hwcrc/hash reads it
// (its length getters throw there).
function viewBytes(view) {
  if (view instanceof Uint8Array) return view;
  try {
    return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
  } catch {
    return new Uint8Array(0);
  }
}

// A finished checksum as a caller may hold it: the number, the four
// big-endian bytes, or their base64 (as the headers carry it).
function decodeChecksum(input, name = 'checksum') {
  if (typeof input === 'number') return checkChecksum(name, input);
  if (typeof input === 'string') {
    if (!CHECKSUM_TEXT.test(input)) throw invalidArgValue(name, input, 'must be the base64 of four bytes');
    return base64Value(input);
  }
  if (ArrayBuffer.isView(input)) {
    const bytes = viewBytes(input);
    if (bytes.length !== 4) throw invalidArgValue(name, input, `must hold four bytes, not ${bytes.length}`);
    return ((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]) >>> 0;
  }
  throw invalidArgType(name, 'of type number or string, or an instance of Uint8Array', input);
}

// A checksum header's value: the base64 of a checksum, or S3's composite
// form of a multipart object, `<base64>-<parts>`.
function parseChecksumHeader(text) {
  if (typeof text !== 'string') throw invalidArgType('text', 'of type string', text);
  const trimmed = text.trim();
  if (CHECKSUM_TEXT.test(trimmed)) return { checksum: base64Value(trimmed), parts: null };
  const composite = COMPOSITE_TEXT.exec(trimmed);
  if (composite && Number(composite[2]) <= MAX_PARTS) return { checksum: base64Value(composite[1]), parts: Number(composite[2]) };
  throw invalidArgValue('text', text, 'must be the base64 of four bytes, or <base64>-<parts> with 1 to 10000 parts');
}

function checkAlgorithm(algorithm) {
  if (typeof algorithm !== 'string') throw invalidArgType('algorithm', 'of type string', algorithm);
  if (!ALGORITHMS.includes(algorithm)) throw invalidArgValue('algorithm', algorithm, "must be one of 'crc32', 'crc32c'");
  return algorithm;
}

// A header name's value from a plain object (any case of the name), a
// Headers object, or a Map-like with get().
function headerValue(headers, name) {
  if (headers === null || typeof headers !== 'object') throw invalidArgType('headers', 'an object or a Headers', headers);
  if (typeof headers.get === 'function') return headers.get(name) ?? undefined;
  for (const key of Object.keys(headers)) {
    if (key.toLowerCase() === name) return headers[key];
  }
  return undefined;
}

// { 'x-amz-checksum-<algorithm>': base64 }: the header of one checksum, or
// of a composite one given as its text.
function amzChecksumHeaders(algorithm, checksum) {
  checkAlgorithm(algorithm);
  const value = typeof checksum === 'string' ? (parseChecksumHeader(checksum), checksum.trim()) : encodeChecksum(decodeChecksum(checksum));
  return { [`x-amz-checksum-${algorithm}`]: value };
}

// The x-amz-checksum-<algorithm> header of a response or request, parsed;
// null when it is absent.
function parseAmzChecksum(headers, algorithm) {
  checkAlgorithm(algorithm);
  const value = headerValue(headers, `x-amz-checksum-${algorithm}`);
  if (value === undefined || value === null) return null;
  return parseChecksumHeader(String(value));
}

// `crc32c=<base64>`, and `,md5=<base64>` after it when an MD5 is given.
function googHashHeader(crc32c, md5) {
  let text = `crc32c=${encodeChecksum(decodeChecksum(crc32c, 'crc32c'))}`;
  if (md5 !== undefined && md5 !== null) {
    if (typeof md5 !== 'string' || !MD5_TEXT.test(md5)) throw invalidArgValue('md5', md5, 'must be the base64 of sixteen bytes');
    text += `,md5=${md5}`;
  }
  return text;
}

// x-goog-hash as a response has it: one header of comma-separated
// `name=base64` pairs, several such headers (an array, or joined with ", "
// as Node.js joins them), or the headers object they are in. Names other
// than crc32c and md5 are passed over; null for a hash not there.
function parseGoogHash(input) {
  let values = input;
  if (input !== null && typeof input === 'object' && !Array.isArray(input)) values = headerValue(input, 'x-goog-hash');
  if (values === undefined || values === null) return { crc32c: null, md5: null };
  if (!Array.isArray(values)) values = [values];
  const found = { crc32c: null, md5: null };
  for (const value of values) {
    if (typeof value !== 'string') throw invalidArgType('x-goog-hash', 'of type string', value);
    for (const pair of value.split(',')) {
      const item = pair.trim();
      if (item === '') continue;
      const at = item.indexOf('=');
      if (at <= 0) throw invalidArgValue('x-goog-hash', value, 'must be name=base64 pairs separated by commas');
      const name = item.slice(0, at).trim().toLowerCase();
      const text = item.slice(at + 1).trim();
      if (name === 'crc32c') found.crc32c = decodeChecksum(text, 'x-goog-hash crc32c');
      else if (name === 'md5') {
        if (!MD5_TEXT.test(text)) throw invalidArgValue('x-goog-hash md5', text, 'must be the base64 of sixteen bytes');
        found.md5 = text;
      }
    }
  }
  return found;
}

function mismatch(algorithm, expected, actual) {
  const error = new Error(
    `hwcrc: the data's ${NAMES[algorithm]} is ${encodeChecksum(actual)} (0x${actual.toString(16).padStart(8, '0')}), ` +
      `not the expected ${encodeChecksum(expected)} (0x${expected.toString(16).padStart(8, '0')})`,
  );
  error.code = 'HWCRC_CHECKSUM_MISMATCH';
  error.algorithm = algorithm;
  error.expected = expected;
  error.actual = actual;
  return error;
}

// The checksum a verifying stream expects: one checksum in any of its
// forms. A composite checksum is not the data's own CRC, so it is refused.
function expectedChecksum(expected) {
  if (typeof expected === 'string' && COMPOSITE_TEXT.test(expected.trim())) {
    throw invalidArgValue('expected', expected, 'is a composite checksum of parts, which no stream of the data has; give the full-object checksum');
  }
  return decodeChecksum(typeof expected === 'string' ? expected.trim() : expected, 'expected');
}

// At least one part; a composite checksum, S3's own form, names at most
// 10000 (S3's limit).
function checkParts(parts, max = Infinity) {
  if (!Array.isArray(parts)) throw invalidArgType('parts', 'an instance of Array', parts);
  if (parts.length === 0) throw invalidArgValue('parts', parts.length, 'must hold a part at least');
  if (parts.length > max) throw invalidArgValue('parts', parts.length, `must hold at most ${max} parts`);
  return parts;
}

function partChecksum(part, i) {
  if (part === null || typeof part !== 'object' || ArrayBuffer.isView(part)) {
    throw invalidArgType(`parts[${i}]`, 'an object with checksum and length', part);
  }
  return decodeChecksum(part.checksum, `parts[${i}].checksum`);
}

function storage(functions, { createChecksumTransform }) {
  const FUNCTIONS = { crc32: functions.crc32, crc32c: functions.crc32c };
  const COMBINE = { crc32: crc32Combine, crc32c: crc32cCombine };

  function bytesOf(data, name) {
    if (ArrayBuffer.isView(data)) return viewBytes(data);
    throw invalidArgType(name, 'an instance of Uint8Array, TypedArray, or DataView', data);
  }

  // The AWS SDK's Checksum. The constructor takes (and ignores) the secret
  // the SDK may pass, as a CRC is never keyed. digest() does not finish it.
  function awsChecksum(algorithm, className) {
    const fn = FUNCTIONS[algorithm];
    const Checksum = class {
      #state = 0;

      update(chunk) {
        this.#state = fn(bytesOf(chunk, 'chunk'), this.#state);
      }

      digest() {
        return Promise.resolve(bigEndianBytes(this.#state));
      }

      reset() {
        this.#state = 0;
      }

      copy() {
        const twin = new Checksum();
        twin.#state = this.#state;
        return twin;
      }

      // The checksum so far, as a number.
      valueOf() {
        return this.#state;
      }
    };
    Object.defineProperty(Checksum, 'name', { value: className });
    return Checksum;
  }

  const AwsCrc32 = awsChecksum('crc32', 'AwsCrc32');
  const AwsCrc32c = awsChecksum('crc32c', 'AwsCrc32c');

  // Google Cloud Storage's CRC32C validator.
  class Crc32cValidator {
    #state;

    constructor(initial) {
      this.#state = initial === undefined || initial === null ? 0 : decodeChecksum(initial, 'initial');
    }

    // A validator that continues from a checksum in any of its forms.
    static from(value) {
      return new Crc32cValidator(value);
    }

    update(data) {
      this.#state = FUNCTIONS.crc32c(bytesOf(data, 'data'), this.#state);
    }

    // Whether the data so far has this checksum: base64 text, a number, the
    // four bytes, or another validator. A malformed one is not a match.
    validate(value) {
      let other = value;
      if (value !== null && typeof value === 'object' && !ArrayBuffer.isView(value)) other = String(value);
      try {
        return decodeChecksum(typeof other === 'string' ? other.trim() : other) === this.#state;
      } catch {
        return false;
      }
    }

    toString() {
      return encodeChecksum(this.#state);
    }

    toJSON() {
      return this.toString();
    }

    valueOf() {
      return this.#state;
    }
  }

  function crc32cGenerator() {
    return new Crc32cValidator();
  }

  // The CRC of the parts joined in order, from each part's checksum and
  // length: S3's full-object checksum of a multipart upload, as a number.
  function combineParts(algorithm, parts) {
    const combine = COMBINE[checkAlgorithm(algorithm)];
    checkParts(parts);
    // The CRC of no bytes is 0, so the first part joins on as the others do
    // (and its length is checked with theirs).
    let whole = 0;
    parts.forEach((part, i) => {
      whole = combine(whole, partChecksum(part, i), part.length);
    });
    return whole;
  }

  // The full-object checksum as its header carries it.
  function fullObjectChecksum(algorithm, parts) {
    return encodeChecksum(combineParts(algorithm, parts));
  }

  // S3's composite checksum: the CRC of the parts' checksums as four
  // big-endian bytes each, in part order, then `-<parts>`. Lengths are not
  // needed.
  function compositeChecksum(algorithm, parts) {
    const fn = FUNCTIONS[checkAlgorithm(algorithm)];
    checkParts(parts, MAX_PARTS);
    const raw = new Uint8Array(parts.length * 4);
    parts.forEach((part, i) => {
      const checksum = typeof part === 'object' && part !== null && !ArrayBuffer.isView(part) ? partChecksum(part, i) : decodeChecksum(part, `parts[${i}]`);
      raw.set(bigEndianBytes(checksum), i * 4);
    });
    return `${encodeChecksum(fn(raw, 0))}-${parts.length}`;
  }

  // A pass-through TransformStream that errors at its end, with code
  // HWCRC_CHECKSUM_MISMATCH, when the data's checksum is not `expected`.
  // Each chunk goes through hwcrc/hash's checksum transform, so chunks are
  // taken (and refused) as there: one written to it comes out of it at once.
  function createVerifyTransform(algorithm, expected) {
    checkAlgorithm(algorithm);
    const want = expectedChecksum(expected);
    const checksum = createChecksumTransform(algorithm);
    const writer = checksum.writable.getWriter();
    const reader = checksum.readable.getReader();
    // The read is asked for first: a transform passes nothing on until its
    // readable side is pulled.
    async function pass(chunk) {
      const read = reader.read();
      read.catch(() => {});
      await writer.write(chunk);
      return (await read).value;
    }
    const stream = new TransformStream({
      async transform(chunk, controller) {
        controller.enqueue(await pass(chunk));
      },
      async flush() {
        const read = reader.read();
        read.catch(() => {});
        await writer.close();
        await read;
        const actual = checksum.digest();
        if (actual !== want) throw mismatch(algorithm, want, actual);
      },
    });
    Object.defineProperties(stream, {
      algorithm: { value: algorithm, enumerable: true },
      expected: { value: want, enumerable: true },
      // The checksum of the data, once the stream has ended.
      digest: { value: () => checksum.digest() },
    });
    return stream;
  }

  return {
    AwsCrc32,
    AwsCrc32c,
    checksumAlgorithms: Object.freeze({ CRC32: AwsCrc32, CRC32C: AwsCrc32c }),
    Crc32cValidator,
    crc32cGenerator,
    combineParts,
    fullObjectChecksum,
    compositeChecksum,
    encodeChecksum,
    decodeChecksum,
    parseChecksumHeader,
    amzChecksumHeaders,
    parseAmzChecksum,
    googHashHeader,
    parseGoogHash,
    createVerifyTransform,
    // For the Node.js stream (lib/extras/storage.js).
    checkAlgorithm,
    expectedChecksum,
    mismatch,
  };
}

module.exports = { storage };
