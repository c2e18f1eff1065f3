'use strict';
// Argument errors shaped like Node's own (a TypeError or RangeError with a
// `code` such as ERR_INVALID_ARG_TYPE), so callers can branch on `err.code`
// the same way they do for core modules.

function describe(value) {
  if (value === null) return 'null';
  if (value === undefined) return 'undefined';
  if (typeof value === 'function') return `function ${value.name || '<anonymous>'}`;
  if (typeof value === 'object') {
    const name = value.constructor && value.constructor.name;
    return name ? `an instance of ${name}` : 'an object';
  }
  let shown = typeof value === 'string' ? JSON.stringify(value) : String(value);
  if (typeof value === 'bigint') shown += 'n';
  if (shown.length > 28) shown = `${shown.slice(0, 25)}...`;
  return `type ${typeof value} (${shown})`;
}

function coded(Ctor, code, message) {
  const err = new Ctor(message);
  err.code = code;
  return err;
}

function invalidArgType(name, expected, value) {
  return coded(TypeError, 'ERR_INVALID_ARG_TYPE', `The "${name}" argument must be ${expected}. Received ${describe(value)}`);
}

function invalidArgValue(name, value, reason) {
  let shown = typeof value === 'string' ? `'${value}'` : describe(value);
  return coded(TypeError, 'ERR_INVALID_ARG_VALUE', `The argument '${name}' ${reason}. Received ${shown}`);
}

function outOfRange(name, range, value) {
  return coded(RangeError, 'ERR_OUT_OF_RANGE', `The value of "${name}" is out of range. It must be ${range}. Received ${String(value)}`);
}

function unknownEncoding(encoding) {
  return coded(TypeError, 'ERR_UNKNOWN_ENCODING', `Unknown encoding: ${String(encoding)}`);
}

// A finished 32-bit checksum given back by a caller: a number, an integer,
// 0 to 2^32 - 1. Stricter than the native functions, which wrap any number.
function checkChecksum(name, value) {
  if (typeof value !== 'number') throw invalidArgType(name, 'of type number', value);
  if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) {
    throw outOfRange(name, 'an integer >= 0 and <= 4294967295', value);
  }
  return value;
}

module.exports = { invalidArgType, invalidArgValue, outOfRange, unknownEncoding, checkChecksum };
