'use strict';
// The command reads ordinary arguments itself, in one pass, and leaves the
// rest (help, the version, bad options) to commander, which once read them
// all: both must read every argument list that the first takes alike.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const fc = require('fast-check');
const { quickParse, commanderParse, Run } = require('../../../lib/cli/main.js');
const { OPTIONS, listChoice } = require('../../../lib/cli/options.js');
const { LIST_KINDS, VALUE_FORMATS } = require('../../../lib/cli/list-format.js');
const { Output } = require('../../../lib/cli/output.js');

const runs = Number(process.env.HWCRC_PROPERTY_RUNS || 200);
const seed = process.env.HWCRC_PROPERTY_SEED ? { seed: Number(process.env.HWCRC_PROPERTY_SEED) } : {};

// The options as both parsers give them, each row's under commander's key:
// a value as it is, a flag as true or false.
const READ = OPTIONS.filter((row) => !row.answer);
const KEYS = READ.map((row) => row.long.replace(/^no-/, '').replace(/-([a-z])/g, (_, c) => c.toUpperCase()));
const normal = (options) => Object.fromEntries(READ.map((row, i) => [KEYS[i], row.value ? options[KEYS[i]] : Boolean(options[KEYS[i]])]));

// Every spelling of every row of the table, its values and values it does
// not take; and the cases that commander's rules make odd.
const spellings = OPTIONS.flatMap((row) => {
  const names = [`--${row.long}`, ...(row.short ? [`-${row.short}`] : [])];
  if (!row.value) return [...names, `--${row.long}=1`, ...(row.negated ? [`--${row.long.slice(3)}`] : [])];
  return [...names, ...row.choices, 'octal', `--${row.long}=`, ...row.choices.map((c) => `--${row.long}=${c}`), ...(row.short ? row.choices.map((c) => `-${row.short}${c}`) : [])];
});
const token = fc.constantFrom(
  ...new Set([...spellings, 'md5', '-cacrc32c', '-wfbase64', '-a=crc32', '-cw', '-wc', '-c-', '--', '-', 'file', 'a b', '-x', '--bogus', '']),
);

test('every argument list read without commander is read as commander reads it', () => {
  const sink = fs.openSync(process.platform === 'win32' ? 'NUL' : '/dev/null', 'w');
  const run = new Run(new Output(sink, { buffered: true }), new Output(sink, { buffered: false }), new Set());
  let quick = 0;
  fc.assert(
    fc.property(fc.array(token, { maxLength: 8 }), (args) => {
      const mine = quickParse(args);
      if (mine === null) return;
      quick++;
      const theirs = commanderParse(args, run);
      assert.notEqual(theirs, null, `commander refused ${JSON.stringify(args)}`);
      assert.deepEqual(normal(mine.options), normal(theirs.options), JSON.stringify(args));
      assert.deepEqual(mine.files, theirs.files, JSON.stringify(args));
    }),
    { numRuns: runs * 10, ...seed },
  );
  fs.closeSync(sink);
  assert.ok(quick > runs, `most lists are ordinary (${quick})`);
  // What it leaves to commander: help, the version, and every mistake.
  for (const args of [['-h'], ['--help'], ['-V'], ['-a'], ['-a', 'md5'], ['--frobnicate'], ['--tag=1'], ['-c-', 'x'], ['-x']]) {
    assert.equal(quickParse(args), null, JSON.stringify(args));
  }
  // 200,000 names: one pass.
  const names = Array.from({ length: 200_000 }, (_, i) => `f${i}`);
  assert.deepEqual(quickParse(['-c', ...names, '--', '-a']).files, [...names, '-a']);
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
