'use strict';
// The command's own parser, held to the parser it replaced: commander, with
// the same options (a development dependency only), must read every
// argument list alike: the same options and files, or the same help, version
// or message, byte for byte, and the same exit status.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const fc = require('fast-check');
const { main } = require('../../../lib/cli/main.js');
const { OPTIONS, DESCRIPTION, FILE_HELP, AFTER_HELP, listChoice, parseArguments } = require('../../../lib/cli/options.js');
const { helpText } = require('../../../lib/cli/help.js');
const { LIST_KINDS, VALUE_FORMATS } = require('../../../lib/cli/list-format.js');

const runs = Number(process.env.HWCRC_PROPERTY_RUNS || 200);
const seed = process.env.HWCRC_PROPERTY_SEED ? { seed: Number(process.env.HWCRC_PROPERTY_SEED) } : {};
const version = require('../../../package.json').version;

// The program as the command once built it from the same table, writing
// into `sink`; `width` is the help's width.
function commanderProgram(sink, width) {
  const { Command, Option } = require('commander');
  const program = new Command('hwcrc').description(DESCRIPTION).argument('[file...]', FILE_HELP);
  for (const row of OPTIONS) {
    if (row.answer === 'version') program.version(version, row.flags, row.help);
    else if (row.answer === 'help') program.helpOption(row.flags, row.help);
    else {
      const option = new Option(row.flags, row.help);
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
      writeOut: (s) => (sink.out += s),
      writeErr: (s) => (sink.err += s),
      outputError: (s, write) => write(`hwcrc: ${s.replace(/^error: /, '')}`),
      getOutHelpWidth: () => width,
    });
}

// What commander does with `args`: { options, files } or { out, err, status }.
function commanderRead(args, width) {
  const sink = { out: '', err: '' };
  const program = commanderProgram(sink, width);
  try {
    program.parse(args, { from: 'user' });
  } catch (err) {
    if (!String(err.code).startsWith('commander.')) throw err;
    return { ...sink, status: err.exitCode === 0 ? 0 : 2 };
  }
  return { options: program.opts(), files: program.args };
}

// What the command writes and its status for arguments that it does not run.
async function commandAnswer(args, dir) {
  const outName = path.join(dir, 'out');
  const errName = path.join(dir, 'err');
  const stdout = fs.openSync(outName, 'w');
  const stderr = fs.openSync(errName, 'w');
  let status;
  try {
    status = await main(args, { stdout, stderr }, { bytes: true });
  } finally {
    fs.closeSync(stdout);
    fs.closeSync(stderr);
  }
  return { out: fs.readFileSync(outName, 'latin1'), err: fs.readFileSync(errName, 'latin1'), status };
}

// The options as both give them, under the same keys: a value as it is, a
// flag as true or false.
const READ = OPTIONS.filter((row) => !row.answer);
const normal = (options) => Object.fromEntries(READ.map((row) => [row.key, row.value ? options[row.key] : Boolean(options[row.key])]));

// Every spelling of every row of the table, its values and values it does
// not take; near misses, which get suggestions; and the cases that the rules
// make odd.
const spellings = OPTIONS.flatMap((row) => {
  const names = [`--${row.long}`, ...(row.short ? [`-${row.short}`] : [])];
  const misses = [`--${row.long.slice(1)}`, `--${row.long}x`, `--${row.long.slice(0, -2)}${row.long.slice(-1)}${row.long.slice(-2, -1)}`];
  if (!row.value) return [...names, ...misses, `--${row.long}=1`, ...(row.negated ? [`--${row.long.slice(3)}`] : [])];
  return [...names, ...misses, ...row.choices, 'octal', `--${row.long}=`, ...row.choices.map((c) => `--${row.long}=${c}`), ...(row.short ? row.choices.map((c) => `-${row.short}${c}`) : [])];
});
const token = fc.constantFrom(
  ...new Set([...spellings, 'md5', '-cacrc32c', '-wfbase64', '-a=crc32', '-cw', '-wc', '-c-', '-c-tag', '-ch', '-hc', '-cV', '-cx', '--', '-', 'file', 'a b', '-x', '--bogus', '--st', '--=x', '']),
);

test('the parser reads every argument list as commander read it, and answers alike', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hwcrc-options-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const seen = { read: 0, help: 0, version: 0, error: 0 };
  await fc.assert(
    fc.asyncProperty(fc.array(token, { maxLength: 8 }), async (args) => {
      const what = JSON.stringify(args);
      const theirs = commanderRead(args, undefined);
      const mine = parseArguments(args);
      if (theirs.options) {
        seen.read++;
        assert.ok(mine.options, `${what}: ${JSON.stringify(mine)}`);
        assert.deepEqual(normal(mine.options), normal(theirs.options), what);
        assert.deepEqual(mine.files, theirs.files, what);
        // The tokens give the options in their order, the last one counting.
        const last = {};
        for (const { name, rawName, value, index } of mine.tokens) {
          assert.ok(args[index].includes(rawName.slice(1)), `${what}: ${rawName} at ${index}`);
          last[name] = value;
        }
        for (const [name, value] of Object.entries(last)) assert.equal(mine.options[name], value, `${what}: ${name}`);
        return;
      }
      assert.equal(mine.options, undefined, `${what}: commander did not run it: ${JSON.stringify(theirs)}`);
      seen[mine.answer ?? 'error']++;
      assert.deepEqual(await commandAnswer(args, dir), theirs, what);
    }),
    { numRuns: runs * 10, ...seed },
  );
  for (const [kind, count] of Object.entries(seen)) assert.ok(count > 0, `some lists give ${kind} (${JSON.stringify(seen)})`);
  // 200,000 names: one pass.
  const names = Array.from({ length: 200_000 }, (_, i) => `f${i}`);
  assert.deepEqual(parseArguments(['-c', ...names, '--', '-a']).files, [...names, '-a']);
});

test('help is laid out for the terminal width as commander laid it out', () => {
  for (const width of [0, 20, 39, 40, 55, 60, 72, 80, 100, 132, 300]) {
    assert.equal(helpText(width), commanderRead(['--help'], width).out, `width ${width}`);
  }
  assert.equal(helpText(), commanderRead(['--help'], undefined).out);
});

// Each --format is a value format or a kind of list line with a value format
// of its own, and each kind is asked for by some options: a kind without a
// spelling, or a spelling without a kind, fails here.
test('each --format and --tag names one kind of list line, and every kind has a spelling', () => {
  const formats = OPTIONS.find((row) => row.long === 'format').choices;
  const asked = new Set();
  for (const format of formats) {
    for (const tag of [false, true]) {
      const list = listChoice({ format, tag });
      const what = `--format ${format}${tag ? ' --tag' : ''}`;
      if (typeof list === 'string') {
        assert.ok(tag && !(format in VALUE_FORMATS), `${what}: ${list}`);
        assert.equal(list, `--tag and --format ${format} are two kinds of list; give one`);
        continue;
      }
      assert.ok(LIST_KINDS.includes(list.kind), what);
      assert.ok(Object.values(VALUE_FORMATS).includes(list.valueFormat), `${what}: a value format`);
      if (list.kind.valueFormat) assert.equal(list.valueFormat, list.kind.valueFormat, what);
      asked.add(list.kind.name);
    }
  }
  assert.deepEqual([...asked].sort(), LIST_KINDS.map((kind) => kind.name).sort());
});
