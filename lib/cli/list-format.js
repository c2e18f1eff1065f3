'use strict';
// The lines of a checksum list, written and read back. The kinds of line
// (LIST_KINDS, a row each):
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
// On Windows a backslash is a path separator, written as it is, as
// sha256sum for Windows writes it; a line is escaped there only when it
// must be.
//
// Every line written is read back before it is given out: one that would
// read as another name, as a comment or as another kind of line (an SFV
// name such as ';x' or 'deadbeef  x') is escaped instead, with its blanks
// as '\s' so that no other kind of line can match it, and a line that even
// so cannot be read back (longer than LINE_LIMIT) is refused.

const { toHex, toBase64 } = require('../extras/format.js');

// The longest list line read, in bytes without its line end: far above any
// path a system opens (4 KiB on Linux, 32 Ki UTF-16 units on Windows, even
// escaped), and small enough to hold in memory. A longer line is an
// improperly formatted one.
const LINE_LIMIT = 1 << 20;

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
const ALL_VALUE_FORMATS = Object.values(VALUE_FORMATS);

// The names that tagged lines give the algorithms.
const TAGS = { crc32: 'CRC32', crc32c: 'CRC32C' };
const ALGORITHM_OF_TAG = { __proto__: null, CRC32: 'crc32', CRC32C: 'crc32c' };

function escapeText(name, blanks) {
  const escaped = name.replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\r/g, '\\r');
  return blanks ? escaped.replace(/ /g, '\\s') : escaped;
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
    else if (next === 's') out += ' ';
    else return null;
  }
  return out;
}

function improper(reason) {
  return { kind: 'improper', reason };
}

// The kinds of list line, one row each, in the order a check line is tried
// (no two read the same line). A row:
//   name            what lineWriter and the options call the kind
//   shape           its line, for the message about a line of no kind
//   namesAlgorithm  its line names the algorithm, which a check then uses
//   valueFormat     the value format it always writes, whatever --format
//                   says (SFV's hex); without one, the --format's
//   called          its line, in the message about a name it cannot hold
//   write(value, text, algorithm, valueFormat)
//                   the line for `text` (the name, escaped where it must
//                   be), without the escape mark and the newline
//   parse(line, valueFormat)
//                   a line without its escape mark: null when it is not of
//                   this kind; { name, expected, algorithm } for an entry
//                   (the name as written, a null algorithm for the one the
//                   command was given); { improper: reason } for a line of
//                   this kind that is damaged; { near: reason } for a line
//                   that is nearly of it, the reason told when no kind reads it
const LIST_KINDS = [
  {
    name: 'plain',
    shape: 'CHECKSUM  NAME',
    called: 'a list line',
    write: (value, text, algorithm, valueFormat) => `${valueFormat.print(value)}  ${text}`,
    parse(line, valueFormat) {
      const plain = /^(\S+) [ *](.+)$/s.exec(line);
      if (!plain) return null;
      const expected = valueFormat.parse(plain[1]);
      if (expected === null) return { near: `'${plain[1]}' is not ${valueFormat.expected}` };
      return { name: plain[2], expected, algorithm: null };
    },
  },
  {
    name: 'tag',
    shape: 'ALGORITHM (NAME) = CHECKSUM',
    namesAlgorithm: true,
    called: 'a list line',
    write: (value, text, algorithm, valueFormat) => `${TAGS[algorithm]} (${text}) = ${valueFormat.print(value)}`,
    parse(line, valueFormat) {
      const tagged = /^([A-Za-z][A-Za-z0-9-]*) \((.+)\) = (\S+)$/s.exec(line);
      if (!tagged) return null;
      const algorithm = ALGORITHM_OF_TAG[tagged[1]];
      if (algorithm === undefined) return { improper: `unknown algorithm '${tagged[1]}'` };
      const expected = valueFormat.parse(tagged[3]);
      if (expected === null) return { improper: `'${tagged[3]}' is not ${valueFormat.expected}` };
      return { name: tagged[2], expected, algorithm };
    },
  },
  {
    name: 'sfv',
    shape: 'NAME CHECKSUM',
    valueFormat: VALUE_FORMATS.hex,
    called: 'an SFV list line',
    write: (value, text) => `${text} ${toHex(value).toUpperCase()}`,
    parse(line) {
      const sfv = /^(.+) ([0-9A-Fa-f]{8})$/s.exec(line);
      return sfv && { name: sfv[1], expected: parseInt(sfv[2], 16), algorithm: null };
    },
  },
];
const KIND_NAMED = new Map(LIST_KINDS.map((kind) => [kind.name, kind]));
const shapes = LIST_KINDS.map((kind) => kind.shape);
const NO_KIND = `neither ${shapes.slice(0, -1).join(', ')} nor ${shapes.at(-1)}`;

// Reads one list line (without its newline). Gives { kind: 'entry', name,
// expected, algorithm }, where a null algorithm means the one the command
// was given; { kind: 'comment' }; or { kind: 'improper', reason }.
function parseLine(line, valueFormat) {
  if (line.length > LINE_LIMIT) return improper(`longer than ${LINE_LIMIT} bytes`);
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
  let reason = null;
  for (const kind of LIST_KINDS) {
    const read = kind.parse(line, valueFormat);
    if (read === null) continue;
    if (read.near !== undefined) {
      reason ??= read.near;
      continue;
    }
    if (read.improper !== undefined) return improper(read.improper);
    const name = escaped ? unescapeName(read.name) : read.name;
    if (name === null) return improper('a backslash that escapes nothing in the name');
    return { kind: 'entry', name, expected: read.expected, algorithm: read.algorithm };
  }
  return improper(reason ?? NO_KIND);
}

const plainName = /^[^\s;\\][^\s\\]*$/;
const SHORT_NAME = 4096;

// A name that a list line could not hold; see lineWriter.
class NameError extends Error {}

// The list functions for one kind of system: `windows` keeps backslashes as
// path separators.
function listFormat({ windows = process.platform === 'win32' } = {}) {
  const mustEscape = windows ? /[\n\r]/ : /[\\\n\r]/;

  // The name as a report line shows it: escaped, with a leading backslash then.
  const shownName = (name) => (mustEscape.test(name) ? `\\${escapeText(name, false)}` : name);

  // A writer of list lines of the kind named `kindName` (a row of
  // LIST_KINDS). Lines are read back with the value format they were written
  // in, and those of a kind with its own value format (SFV's hex whatever
  // `-f` says when checked) in every value format.
  function lineWriter(kindName, algorithm, valueFormat) {
    const kind = KIND_NAMED.get(kindName);
    const printed = kind.valueFormat ?? valueFormat;
    const readers = kind.valueFormat ? ALL_VALUE_FORMATS : [valueFormat];
    const wanted = kind.namesAlgorithm ? algorithm : null;
    const make = (value, name, escaped, blanks) => {
      const mark = escaped ? '\\' : '';
      return mark + kind.write(value, escaped ? escapeText(name, blanks) : name, algorithm, printed);
    };
    const readsBack = (line, value, name) =>
      readers.every((reader) => {
        const read = parseLine(line, reader);
        return read.kind === 'entry' && read.name === name && read.expected === value && read.algorithm === wanted;
      });
    // Gives the line with its newline, or throws a NameError.
    return (value, name) => {
      // No blank, backslash, line end or leading ';': a line of any kind that
      // no other kind can match, as short as any, and written as it is.
      if (plainName.test(name) && name.length < SHORT_NAME) return `${make(value, name, false, false)}\n`;
      const escaped = mustEscape.test(name);
      let line = make(value, name, escaped, false);
      if (readsBack(line, value, name)) return `${line}\n`;
      line = make(value, name, true, true);
      if (readsBack(line, value, name)) return `${line}\n`;
      throw new NameError(`${shownName(name)}: the name cannot be written in ${kind.called}`);
    };
  }

  return { lineWriter, parseLine, shownName };
}

const { lineWriter, shownName } = listFormat();

module.exports = { VALUE_FORMATS, TAGS, LIST_KINDS, KIND_NAMED, LINE_LIMIT, NameError, lineWriter, parseLine, shownName, listFormat };
