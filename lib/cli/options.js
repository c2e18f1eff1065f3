'use strict';
// The command's options, one table that both of its parsers are made from:
// quickParse reads the arguments of every ordinary run in one pass, without
// loading anything; commander, loaded only for help, the version and the
// arguments that quickParse refuses, prints what it prints for them.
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
//   answer    an option that commander answers (the version, help), which
//             quickParse leaves to it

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

// What both parsers need of each row, in one loop (closures would cost a
// compile each, at every start): its key in the options read (commander's:
// camel case, without 'no-'), whether it is negated; quickParse's lookups
// and defaults; and CHECK_ONLY, the options that only --check reads as
// [key, spelling], in the order a run without --check looks for them.
const LONG_OPTIONS = new Map();
const SHORT_OPTIONS = new Map();
const DEFAULTS = {};
const CHECK_ONLY = [];
for (const row of OPTIONS) {
  row.negated = row.long.startsWith('no-');
  const words = (row.negated ? row.long.slice(3) : row.long).split('-');
  row.key = words[0];
  for (let i = 1; i < words.length; i++) row.key += words[i][0].toUpperCase() + words[i].slice(1);
  if (row.checkOnly) CHECK_ONLY[row.checkOnly - 1] = [row.key, `--${row.long}`];
  if (row.answer) continue;
  LONG_OPTIONS.set(`--${row.long}`, row);
  if (row.short) SHORT_OPTIONS.set(row.short, row);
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

// The options of every ordinary run, read in one pass over the arguments
// with commander's rules (the last of a repeated option counts, short flags
// combine as in -cw, a value follows its option or is joined to it as in
// -acrc32c and --algorithm=crc32c, and everything after -- is a FILE).
// Gives { options, files }, or null for anything else (help, the version, a
// bad or unknown option, a missing value), which commander then reads from
// the same arguments, to print what it prints.
function quickParse(args) {
  const options = { ...DEFAULTS };
  const files = [];
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg.length < 2 || arg[0] !== '-') {
      files.push(arg);
      continue;
    }
    if (arg === '--') {
      for (i++; i < args.length; i++) files.push(args[i]);
      break;
    }
    if (arg[1] === '-') {
      const eq = arg.indexOf('=');
      const row = LONG_OPTIONS.get(eq < 0 ? arg : arg.slice(0, eq));
      if (row === undefined) return null;
      if (row.value === undefined) {
        if (eq >= 0) return null;
        options[row.key] = !row.negated;
        continue;
      }
      const value = eq >= 0 ? arg.slice(eq + 1) : args[++i];
      if (!row.choices.includes(value)) return null;
      options[row.key] = value;
      continue;
    }
    for (let k = 1; k < arg.length; k++) {
      const row = SHORT_OPTIONS.get(arg[k]);
      if (row === undefined) return null;
      if (row.value === undefined) {
        options[row.key] = !row.negated;
        continue;
      }
      const value = k + 1 < arg.length ? arg.slice(k + 1) : args[++i];
      if (!row.choices.includes(value)) return null;
      options[row.key] = value;
      break;
    }
  }
  return { options, files };
}

// The commander program of the same options, writing through `run`.
function buildProgram(run) {
  const { Command, Option } = require('commander');
  const version = require('../../package.json').version;
  const program = new Command('hwcrc').description(DESCRIPTION).argument('[file...]', FILE_HELP);
  for (const row of OPTIONS) {
    const flags = `${row.short ? `-${row.short}, ` : ''}--${row.long}${row.value ? ` <${row.value}>` : ''}`;
    if (row.answer === 'version') program.version(version, flags, row.help);
    else if (row.answer === 'help') program.helpOption(flags, row.help);
    else {
      const option = new Option(flags, row.help);
      if (row.choices) option.choices(row.choices);
      if (row.default !== undefined) option.default(row.default);
      program.addOption(option);
    }
  }
  return program
    .addHelpText('after', AFTER_HELP)
    .showHelpAfterError("(run 'hwcrc --help' for usage)")
    .exitOverride()
    .configureOutput({
      writeOut: (s) => run.out(s),
      writeErr: (s) => run.err(s),
      outputError: (s, write) => write(`hwcrc: ${s.replace(/^error: /, '')}`),
    });
}

module.exports = { OPTIONS, CHECK_ONLY, listChoice, quickParse, buildProgram };
