'use strict';
// The lines of a checksum list, written and read back. Three kinds of line:
//
//   cbf43926  NAME            plain, as sha256sum prints (a '*' may replace
//                             the second blank)
//   CRC32 (NAME) = cbf43926   tagged, as `sha256sum --tag` and `rhash --bsd`
//                             print: the line names its algorithm
//   NAME CBF43926             SFV, as `rhash --sfv` prints; ';' starts a comment
//
// Names and lines are byte strings: one character for each byte (latin1), so
// that a name that is not UTF-8 survives. A name with a newline, a carriage
// return or a backslash is escaped, and its line starts with a backslash.

const { toHex, toBase64 } = require('./format.js');

// Each value format prints a checksum and reads it back; reading accepts only
// what printing gives (hex in either case), so a damaged line is refused.
const VALUE_FORMATS = {
  hex: {
    print: toHex,
    parse: (text) => (/^[0-9a-fA-F]{8}$/.test(text) ? parseInt(text, 16) : null),
    expected: 'eight hex digits',
  },
  decimal: {
    print: String,
    parse: (text) => (/^(0|[1-9][0-9]{0,9})$/.test(text) && Number(text) <= 0xffffffff ? Number(text) : null),
    expected: 'a decimal number from 0 to 4294967295',
  },
  base64: {
    print: toBase64,
    parse: (text) => {
      if (!/^[A-Za-z0-9+/]{6}==$/.test(text)) return null;
      const value = Buffer.from(text, 'base64').readUInt32BE(0);
      return toBase64(value) === text ? value : null;
    },
    expected: 'the base64 of four bytes',
  },
};

// The names that tagged lines give the algorithms.
const TAGS = { crc32: 'CRC32', crc32c: 'CRC32C' };
const ALGORITHM_OF_TAG = { __proto__: null, CRC32: 'crc32', CRC32C: 'crc32c' };

function escapeName(name) {
  if (!/[\\\n\r]/.test(name)) return { name, escaped: false };
  return { name: name.replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\r/g, '\\r'), escaped: true };
}

function unescapeName(text) {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c !== '\\') {
      out += c;
      continue;
    }
    const next = text[++i];
    if (next === '\\') out += '\\';
    else if (next === 'n') out += '\n';
    else if (next === 'r') out += '\r';
    else return null;
  }
  return out;
}

// The name as a report line shows it: escaped, with a leading backslash then.
function shownName(name) {
  const { name: shown, escaped } = escapeName(name);
  return escaped ? `\\${shown}` : shown;
}

// A writer of list lines: `style` is 'plain', 'tag' or 'sfv'.
function lineWriter(style, algorithm, valueFormat) {
  return (value, fileName) => {
    const { name, escaped } = escapeName(fileName);
    const mark = escaped ? '\\' : '';
    if (style === 'sfv') return `${mark}${name} ${toHex(value).toUpperCase()}\n`;
    const text = valueFormat.print(value);
    if (style === 'tag') return `${mark}${TAGS[algorithm]} (${name}) = ${text}\n`;
    return `${mark}${text}  ${name}\n`;
  };
}

function improper(reason) {
  return { kind: 'improper', reason };
}

// Reads one list line (without its newline). Gives { kind: 'entry', name,
// expected, algorithm }, where a null algorithm means the one the command
// was given; { kind: 'comment' }; or { kind: 'improper', reason }.
function parseLine(line, valueFormat) {
  // Lists written on Windows end their lines in CR LF, and sha256sum accepts them.
  if (line.endsWith('\r')) line = line.slice(0, -1);
  if (line === '') return improper('empty line');
  if (line.includes('\0')) return improper('a NUL byte in the line');
  if (line.startsWith(';')) return { kind: 'comment' };
  let escaped = false;
  if (line.startsWith('\\')) {
    escaped = true;
    line = line.slice(1);
  }
  const entry = (rawName, expected, algorithm) => {
    const name = escaped ? unescapeName(rawName) : rawName;
    if (name === null) return improper('a backslash that escapes nothing in the name');
    return { kind: 'entry', name, expected, algorithm };
  };

  const tagged = /^([A-Za-z][A-Za-z0-9-]*) \((.+)\) = (\S+)$/s.exec(line);
  if (tagged) {
    const algorithm = ALGORITHM_OF_TAG[tagged[1]];
    if (algorithm === undefined) return improper(`unknown algorithm '${tagged[1]}'`);
    const expected = valueFormat.parse(tagged[3]);
    if (expected === null) return improper(`'${tagged[3]}' is not ${valueFormat.expected}`);
    return entry(tagged[2], expected, algorithm);
  }
  let reason = 'neither CHECKSUM  NAME, ALGORITHM (NAME) = CHECKSUM nor NAME CHECKSUM';
  const plain = /^(\S+) [ *](.+)$/s.exec(line);
  if (plain) {
    const expected = valueFormat.parse(plain[1]);
    if (expected !== null) return entry(plain[2], expected, null);
    reason = `'${plain[1]}' is not ${valueFormat.expected}`;
  }
  const sfv = /^(.+) ([0-9A-Fa-f]{8})$/s.exec(line);
  if (sfv) return entry(sfv[1], parseInt(sfv[2], 16), null);
  return improper(reason);
}

module.exports = { VALUE_FORMATS, TAGS, lineWriter, parseLine, shownName };
