'use strict';
// One way for every benchmark to state a target: a ratio measured in the run,
// its bound, and whether it is met, as one line
//   target: <name>: <ratio>× (target ≤ <bound>×) met|short
// A script run on its own prints its lines; bench/run.js collects the lines
// of the scripts it runs (collect()) beside its own and prints them all
// again at the end, under the CPU family, so one run gives every target.
//
//   const targets = require('./targets.js');
//   targets.line('first require vs crc-32', 1.4, { atMost: 2 });   // -> the line
//   targets.record('...', ratio, { atLeast: 1.55 }, out);          // prints and keeps it
const { cpuField } = require('./cpuinfo.js');

const PREFIX = 'target: ';
const kept = [];

const fmt = (r) => (Number.isFinite(r) ? `${r >= 10 ? r.toFixed(1) : r.toFixed(2)}×` : 'n/a');

// bound: { atMost } (a time over a peer's) or { atLeast } (a speed over a
// peer's); note: a few words after the verdict (the peer's figure, a range).
function line(name, ratio, { atMost, atLeast, note } = {}) {
  if ((atMost === undefined) === (atLeast === undefined)) throw new Error(`target ${name}: give atMost or atLeast`);
  const met = Number.isFinite(ratio) && (atMost !== undefined ? ratio <= atMost : ratio >= atLeast);
  const bound = atMost !== undefined ? `≤ ${fmt(atMost)}` : `≥ ${fmt(atLeast)}`;
  return `${PREFIX}${name}: ${fmt(ratio)} (target ${bound}) ${met ? 'met' : 'short'}${note ? `; ${note}` : ''}`;
}

// Prints the line (through `out`, console.log by default) and keeps it for
// summary().
function record(name, ratio, bound, out = console.log) {
  const text = line(name, ratio, bound);
  kept.push(text);
  out(text);
  return text;
}

// Keeps the target lines found in another script's output.
function collect(text) {
  for (const l of String(text).split('\n')) {
    const t = l.trim();
    if (t.startsWith(PREFIX)) kept.push(t);
  }
}

// Every target kept so far, under the CPU family, and how many are met.
function summary(out = console.log) {
  if (kept.length === 0) return;
  const family = cpuField('cpu family') ?? 'unknown';
  const met = kept.filter((t) => / met(;|$)/.test(t)).length;
  out(`### Targets of this run (CPU family ${family}): ${met} of ${kept.length} met\n`);
  out('```text');
  for (const t of kept) out(t);
  out('```');
  out('');
}

module.exports = { line, record, collect, summary, kept };
