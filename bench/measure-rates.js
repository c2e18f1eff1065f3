'use strict';
// Calls per second of each contender on one input, rounds of all contenders
// interleaved and the median round kept. Uses only what a browser page has
// too, so the WebAssembly benchmark measures Node.js and Chromium alike.
//   measureRates([[name, fn], ...], input, rounds, roundMs) -> Map name -> calls/s
function measureRates(contenders, input, rounds, roundMs) {
  const rates = new Map(contenders.map(([name]) => [name, []]));
  for (const [, fn] of contenders) for (let i = 0; i < 200; i++) fn(input);
  for (let round = 0; round < rounds; round++) {
    for (const [name, fn] of contenders) {
      let calls = 0;
      let batch = 1;
      const start = performance.now();
      let elapsed = 0;
      while (elapsed < roundMs) {
        for (let i = 0; i < batch; i++) fn(input);
        calls += batch;
        batch *= 2;
        elapsed = performance.now() - start;
      }
      rates.get(name).push(calls / (elapsed / 1000));
    }
  }
  const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
  return new Map([...rates].map(([name, xs]) => [name, median(xs)]));
}

module.exports = { measureRates };
