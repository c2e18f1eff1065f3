'use strict';
// Resident memory across a million calls of one kind, measured after a
// warm-up. What the JavaScript heap reserves is taken out: V8 may keep a
// couple of MiB more heap after a million short-lived error objects (it levels
// off there, the same after three million calls), which is neither the
// module's memory nor a leak. Objects kept alive on that heap show in
// heapUsed after a full collection, which is reported on its own. Run by
// memory.test.js in a fresh process:
//   node --expose-gc rss-probe.js MODE CALLS [LEAK_BYTES]
//   strings   crc32/crc32c over strings: a UTF-8 copy made and freed per call
//   refusals  calls refused on either argument, some after a string copy
//   leak      the strings loop plus a deliberate leak of LEAK_BYTES per call,
//             to show that the measurement sees a leak of that size
const zlib = require('node:zlib');
const { crc32, crc32c } = require('../js/addon');

const [mode, callsText, leakText] = process.argv.slice(2);
const calls = Number(callsText);
const leakBytes = Number(leakText || 0);

// Prebuilt strings, one- and two-byte, short and long: the loop itself
// allocates nothing on the JavaScript heap for the string calls.
const strings = Array.from({ length: 64 }, (_, i) => {
  const unit = ['a', '\u00e9', '\u20ac', '\u{1f600}', '\ud800', 'x\u0000'][i % 6];
  return unit.repeat(1 + ((i * 37) % 120)) + String(i);
});
const want = strings.map((s) => zlib.crc32(s));
const badStates = ['1', {}, true, 5n, Symbol('s'), () => 0, new Number(1)];
const badInputs = [1, {}, true, 5n, Symbol('s'), () => 0, null, new Uint16Array(4), new String('s')];

// The leak: bytes written into a large buffer that was never touched, so the
// resident set grows by what is written, as it would with memory the module
// allocated and never freed.
const leak = leakBytes ? new Uint8Array(calls * leakBytes + 4096) : null;

function run(n, leakFrom) {
  for (let i = 0; i < n; i++) {
    const s = strings[i & 63];
    if (mode === 'refusals') {
      try {
        if (i & 1) crc32c(s, badStates[i % badStates.length]);
        else crc32(badInputs[i % badInputs.length], i);
        throw new Error('a refusal was accepted');
      } catch (error) {
        if (!error.code) throw error;
      }
    } else {
      if (crc32(s) !== want[i & 63]) throw new Error(`wrong crc32 of string ${i & 63}`);
      crc32c(s, i);
      if (leak && leakFrom >= 0) leak.fill(1, leakFrom + i * leakBytes, leakFrom + (i + 1) * leakBytes);
    }
  }
}

function sample() {
  global.gc();
  global.gc();
  const { rss, heapTotal, heapUsed } = process.memoryUsage();
  return { rss, heapTotal, heapUsed };
}

run(Math.min(calls, 200000), -1);
const warm = sample();
run(calls, 0);
const end = sample();
const heapGrowth = end.heapTotal - warm.heapTotal;
const growth = end.rss - warm.rss - heapGrowth;
const liveGrowth = end.heapUsed - warm.heapUsed;
process.stdout.write(
  JSON.stringify({ mode, calls, leakBytes, warm: warm.rss, end: end.rss, heapGrowth, growth, liveGrowth }) + '\n',
);
