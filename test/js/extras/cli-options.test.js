'use strict';
// The command reads ordinary arguments itself, in one pass, and leaves the
// rest (help, the version, bad options) to commander, which once read them
// all: both must read every argument list that the first takes alike.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const fc = require('fast-check');
const { quickParse, commanderParse, Run } = require('../../../lib/cli/main.js');
const { Output } = require('../../../lib/cli/output.js');

const runs = Number(process.env.HWCRC_PROPERTY_RUNS || 200);
const seed = process.env.HWCRC_PROPERTY_SEED ? { seed: Number(process.env.HWCRC_PROPERTY_SEED) } : {};

const KEYS = ['algorithm', 'format', 'tag', 'check', 'progress', 'ignoreMissing', 'quiet', 'status', 'strict', 'warn'];
const normal = (options) => Object.fromEntries(KEYS.map((k) => [k, k === 'algorithm' || k === 'format' ? options[k] : Boolean(options[k])]));

const token = fc.constantFrom(
  ...['-a', '--algorithm', 'crc32', 'crc32c', 'md5', '-f', '--format', 'hex', 'decimal', 'base64', 'sfv', 'octal'],
  ...['--algorithm=crc32c', '--algorithm=', '--format=sfv', '-acrc32c', '-fsfv', '-cacrc32c', '-wfbase64', '-a=crc32'],
  ...['--tag', '-c', '--check', '-w', '--warn', '-cw', '-wc', '-c-', '--no-progress', '--progress', '--quiet', '--status'],
  ...['--strict', '--ignore-missing', '--', '-', 'file', 'a b', '-x', '--bogus', '--tag=1', '-h', '--help', '-V', '--version', ''],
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
