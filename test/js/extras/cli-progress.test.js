'use strict';
// The command's progress bar, held to the bar it replaced: cli-progress with
// the options the command gave it (a development dependency only). Both are
// driven on a fake terminal by one fake clock through the same ticks, and
// must write the same bytes: each redraw, its timing, and the end.
const test = require('node:test');
const assert = require('node:assert/strict');
const fc = require('fast-check');
const { Progress, formatEta } = require('../../../lib/cli/progress.js');

const runs = Number(process.env.HWCRC_PROPERTY_RUNS || 200);
const seed = process.env.HWCRC_PROPERTY_SEED ? { seed: Number(process.env.HWCRC_PROPERTY_SEED) } : {};
const MIB = 1048576;

// Date.now, setTimeout and clearTimeout on a clock that moves only when told.
function fakeClock() {
  const real = { now: Date.now, setTimeout: global.setTimeout, clearTimeout: global.clearTimeout };
  let now = 1_700_000_000_000;
  let next = 1;
  const timers = new Map();
  Date.now = () => now;
  global.setTimeout = (fn, ms) => {
    const id = { id: next++, unref() {}, ref() {} };
    timers.set(id, { at: now + ms, fn, order: id.id });
    return id;
  };
  global.clearTimeout = (id) => timers.delete(id);
  return {
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers].filter(([, t]) => t.at <= end).sort(([, a], [, b]) => a.at - b.at || a.order - b.order)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = end;
    },
    restore() {
      Object.assign(Date, { now: real.now });
      global.setTimeout = real.setTimeout;
      global.clearTimeout = real.clearTimeout;
    },
  };
}

const terminal = () => ({ isTTY: true, columns: 80, text: '', write(s) { this.text += s; return true; }, on() {}, off() {} });

function withTheirs(stream, total, name) {
  const cliProgress = require('cli-progress');
  const bar = new cliProgress.SingleBar(
    {
      stream,
      format: '{bar} {percentage}% | {value}/{total} MiB | ETA {eta_formatted} | {name}',
      formatValue: (v, options, type) => (type === 'value' || type === 'total' ? String(Math.floor(v / MIB)) : String(v)),
      clearOnComplete: true,
      hideCursor: false,
    },
    cliProgress.Presets.shades_classic,
  );
  bar.start(total, 0, { name });
  let done = 0;
  return { tick: (bytes) => bar.update((done += bytes)), stop: () => bar.stop() };
}

// [bytes, milliseconds after the tick before the next]
const steps = fc.array(fc.tuple(fc.integer({ min: 1, max: 64 * MIB }), fc.integer({ min: 0, max: 400 })), { maxLength: 60 });

test('the bar draws what cli-progress drew, when it drew it', () => {
  fc.assert(
    fc.property(fc.integer({ min: 64 * MIB, max: 2 ** 40 }), steps, fc.constantFrom('large', 'a b', '-', 'name with {value}'), (total, ticks, name) => {
      const outputs = [];
      for (const make of [(s) => new Progress(true, s).start(total, name), (s) => withTheirs(s, total, name)]) {
        const clock = fakeClock();
        const stream = terminal();
        try {
          const bar = make(stream);
          for (const [bytes, wait] of ticks) {
            bar.tick(bytes);
            clock.advance(wait);
          }
          bar.stop();
          clock.advance(1000);
        } finally {
          clock.restore();
        }
        outputs.push(stream.text);
      }
      assert.equal(JSON.stringify(outputs[0]), JSON.stringify(outputs[1]));
    }),
    { numRuns: runs, ...seed },
  );
});

test('the time left as the bar shows it', () => {
  const cases = [
    [0, '0s'], [7, '7s'], [10, '10s'], [11, '10s'], [13, '15s'], [58, '60s'], [61, '1m0s'], [150, '2m30s'],
    [3599, '59m60s'], [3601, '1h0m'], [3900, '1h5m'], [360_000, '00h0m'], ['NULL', 'LLs'], ['INF', 'NFs'],
  ];
  for (const [seconds, shown] of cases) assert.equal(formatEta(seconds), shown, String(seconds));
});

test('no bar off a terminal, or below 64 MiB, and nothing written', () => {
  for (const [isTTY, total] of [[false, 128 * MIB], [true, 64 * MIB - 1]]) {
    const stream = { ...terminal(), isTTY };
    const bar = new Progress(true, stream).start(total, 'x');
    bar.tick(total);
    bar.stop();
    assert.equal(stream.text, '');
  }
});
