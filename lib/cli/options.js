'use strict';
// The command's options, one table that the parser, help and the checks of
// main.js are made from. The parser reads every run's arguments in one pass,
// loading nothing; help is written by lib/cli/help.js, loaded only for it.
//
// A row:
//   long      the name after '--'; a leading 'no-' makes a flag that is
//             true unless given, under the name without it
//   short     its one letter after '-', if it has one
//   value     the name of its value in help; a row without one is a flag
//   choices   the values it takes
//   default   its value when not given
//   help      its line in help
//   checkOnly an option that only --check reads, numbered from 1: a run
//             without --check that gives some is refused, naming the one of
//             lowest number
//   answer    an option that is answered instead of run: the version (at
//             once, where it is read) and help (once all is read)

const { KIND_NAMED, VALUE_FORMATS } = require('./list-format.js');

const OPTIONS = [
  { long: 'algorithm', short: 'a', value: 'name', choices: ['crc32', 'crc32c'], default: 'crc32', help: 'checksum algorithm' },
  // A choice is a value format or a kind of list line (lib/cli/list-format.js).
  { long: 'format', short: 'f', value: 'format', choices: ['hex', 'decimal', 'base64', 'sfv'], default: 'hex', help: 'how checksums are written' },
  { long: 'tag', help: "write lines that name the algorithm: 'CRC32 (FILE) = CHECKSUM'" },
  { long: 'check', short: 'c', help: 'read checksum lists from the FILEs and verify them' },
  { long: 'no-progress', help: 'never show a progress bar' },
  { long: 'ignore-missing', checkOnly: 5, help: 'with --check: do not fail or report status for missing files' },
  { long: 'quiet', checkOnly: 1, help: 'with --check: do not print OK for each verified file' },
  { long: 'status', checkOnly: 2, help: 'with --check: print nothing, the exit status tells' },
  { long: 'strict', checkOnly: 3, help: 'with --check: fail for improperly formatted checksum lines' },
  { long: 'warn', short: 'w', checkOnly: 4, help: 'with --check: warn about improperly formatted checksum lines' },
  { long: 'version', short: 'V', answer: 'version', help: 'output the version number' },
  { long: 'help', short: 'h', answer: 'help', help: 'display help for command' },
];

// What the parser needs of each row, in one loop (closures would cost a
// compile each, at every start): its key in the options read (camel case,
// without 'no-'), whether it is negated, its spelling in messages; the
// lookup of the spellings that are options where they are read (help is not
// one: it answers from among the unknown arguments), the defaults; and
// CHECK_ONLY, the options that only --check reads as [key, spelling], in the
// order a run without --check looks for them.
const FLAGS = new Map();
const HELP_FLAGS = [];
const DEFAULTS = {};
const CHECK_ONLY = [];
for (const row of OPTIONS) {
  row.negated = row.long.startsWith('no-');
  const words = (row.negated ? row.long.slice(3) : row.long).split('-');
  row.key = words[0];
  for (let i = 1; i < words.length; i++) row.key += words[i][0].toUpperCase() + words[i].slice(1);
  row.flags = `${row.short ? `-${row.short}, ` : ''}--${row.long}${row.value ? ` <${row.value}>` : ''}`;
  if (row.checkOnly) CHECK_ONLY[row.checkOnly - 1] = [row.key, `--${row.long}`];
  if (row.answer === 'help') {
    HELP_FLAGS.push(`--${row.long}`, `-${row.short}`);
    continue;
  }
  FLAGS.set(`--${row.long}`, row);
  if (row.short) FLAGS.set(`-${row.short}`, row);
  if (row.negated) DEFAULTS[row.key] = true;
  else if (row.default !== undefined) DEFAULTS[row.key] = row.default;
}

const DESCRIPTION = 'Print or check CRC-32 and CRC-32C checksums. With no FILE, or when FILE is -, read standard input.';
const FILE_HELP = 'files to checksum, or with --check the lists to verify';
const AFTER_HELP = `
Each output line is the checksum, two blanks and the file name; --tag writes
'CRC32C (FILE) = CHECKSUM' instead, and --format sfv writes 'FILE CHECKSUM'
(upper-case hex, the SFV lists of rhash --sfv). Hex and base64 are of the four
big-endian bytes. --check reads all three kinds of line: a tagged line is
checked with the algorithm it names, any other with --algorithm, and the
checksums in the --format that the list was written in (SFV's always hex).
A progress bar shows on standard error, when it is a terminal, for inputs of
64 MiB or more.

Exit status: 0 on success, 1 if --check found a mismatch or no checksum line
(or, with --strict, an improperly formatted one), 2 for a bad option, 3 if a
file could not be read, 4 if the output could not be written, 5 if the
checksums could not be loaded (no native binary for this platform and no
usable WebAssembly build, or a bad HWCRC_BACKEND; the message says why).
`;

// The kind of list line and the value format that the options ask for:
// --tag is the tagged kind; a --format that names a kind is that kind, in
// the value format it always writes; any other --format is a value format,
// of plain lines. Gives { kind, valueFormat } (a row of LIST_KINDS and one
// of VALUE_FORMATS), or the message for options that ask for two kinds.
function listChoice({ format, tag }) {
  const named = KIND_NAMED.get(format);
  if (named === undefined) return { kind: KIND_NAMED.get(tag ? 'tag' : 'plain'), valueFormat: VALUE_FORMATS[format] };
  if (tag) return `--tag and --format ${format} are two kinds of list; give one`;
  return { kind: named, valueFormat: named.valueFormat };
}

// The nearest options to an unknown '--' option, as a second line of its
// message: those within three edits of it (a transposition is one), the
// nearest kept, or '' when none is near enough.
function suggestion(flag) {
  if (!flag.startsWith('--')) return '';
  const word = flag.slice(2);
  let similar = [];
  let best = 3;
  for (const row of OPTIONS) {
    const distance = editDistance(word, row.long);
    const length = Math.max(word.length, row.long.length);
    if ((length - distance) / length <= 0.4) continue;
    if (distance < best) {
      best = distance;
      similar = [row.long];
    } else if (distance === best) {
      similar.push(row.long);
    }
  }
  similar = similar.sort((a, b) => a.localeCompare(b)).map((long) => `--${long}`);
  if (similar.length > 1) return `\n(Did you mean one of ${similar.join(', ')}?)`;
  return similar.length === 1 ? `\n(Did you mean ${similar[0]}?)` : '';
}

// The optimal string alignment distance; words whose lengths differ by more
// than three are as far apart as the longer one is long.
function editDistance(a, b) {
  if (Math.abs(a.length - b.length) > 3) return Math.max(a.length, b.length);
  const d = [];
  for (let i = 0; i <= a.length; i++) d[i] = [i];
  for (let j = 0; j <= b.length; j++) d[0][j] = j;
  for (let j = 1; j <= b.length; j++) {
    for (let i = 1; i <= a.length; i++) {
      d[i][j] = Math.min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
      if (i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1]) d[i][j] = Math.min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.length][b.length];
}

// The arguments, read in one pass by the rules the command has always had
// (those of the parser it once used): a value follows its option, whatever
// it looks like, or is joined to it (-acrc32c, --algorithm=crc32c); short
// flags combine (-cw), and what follows a flag in a cluster is read again as
// an argument of its own, so -c- ends the options as -- does; everything
// after -- is a FILE; the last of a repeated option counts. From the first
// unknown option on, the arguments that are not options are set aside with
// it: a help option among them answers, and otherwise that first unknown
// option is the error. A bad or missing value, and the version, answer
// where they are read.
//
// Gives one of
//   { options, files, tokens }  the options under their keys, defaults
//                               filled in; tokens: each option given, in
//                               order, as { name: key, rawName, value,
//                               index }, index being its argument's place in
//                               `args` (for the options whose order counts)
//   { answer: 'help' } or { answer: 'version' }
//   { error }                   the message (a second line may suggest an
//                               option), without the program's name
function parseArguments(args) {
  const options = { ...DEFAULTS };
  const files = [];
  const unknown = [];
  const tokens = [];
  let dest = files;
  let pending = null;
  let index = -1;
  let i = 0;
  // Sets a row from its spelling and its value (none for a flag): null, or
  // what the parse gives instead.
  const set = (row, rawName, value) => {
    if (row.answer) return { answer: row.answer };
    if (row.value === undefined) value = !row.negated;
    else if (!row.choices.includes(value)) {
      return { error: `option '${row.flags}' argument '${value}' is invalid. Allowed choices are ${row.choices.join(', ')}.` };
    }
    options[row.key] = value;
    tokens.push({ name: row.key, rawName, value, index });
    return null;
  };
  while (pending !== null || i < args.length) {
    let arg = pending;
    if (arg !== null) pending = null;
    else {
      index = i;
      arg = args[i++];
    }
    if (arg === '--') {
      while (i < args.length) dest.push(args[i++]);
      break;
    }
    if (arg.length > 1 && arg[0] === '-') {
      let row = FLAGS.get(arg);
      if (row !== undefined) {
        if (row.value !== undefined && i === args.length) return { error: `option '${row.flags}' argument missing` };
        const stop = set(row, arg, row.value === undefined ? undefined : args[i++]);
        if (stop) return stop;
        continue;
      }
      if (arg.length > 2 && arg[1] !== '-' && (row = FLAGS.get(arg.slice(0, 2))) !== undefined) {
        const stop = set(row, arg.slice(0, 2), arg.slice(2));
        if (stop) return stop;
        if (row.value === undefined) pending = `-${arg.slice(2)}`;
        continue;
      }
      const eq = arg.indexOf('=');
      if (arg[1] === '-' && eq > 2 && (row = FLAGS.get(arg.slice(0, eq))) !== undefined && row.value !== undefined) {
        const stop = set(row, arg.slice(0, eq), arg.slice(eq + 1));
        if (stop) return stop;
        continue;
      }
      dest = unknown;
    }
    dest.push(arg);
  }
  if (unknown.length) {
    if (unknown.some((arg) => HELP_FLAGS.includes(arg))) return { answer: 'help' };
    return { error: `unknown option '${unknown[0]}'${suggestion(unknown[0])}` };
  }
  return { options, files, tokens };
}

module.exports = { OPTIONS, CHECK_ONLY, DESCRIPTION, FILE_HELP, AFTER_HELP, listChoice, parseArguments };
