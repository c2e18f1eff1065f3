// The browser entry in Node.js: the WebAssembly backend behind the
// short-input layer with the wasm backend's limits, as the Node.js entry has
// it. Inputs under the limits never reach the backend; from the limits up
// they reach it with the state already made a 32-bit number; every answer is
// the bitwise reference's. (Chromium runs the whole contract on the bundled
// entry; workerd runs it on the edge entry, which composes the same way.)
import test from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { backend } from '../../wasm/instance.browser.mjs';

const require = createRequire(import.meta.url);
const { LIMITS } = require('../../lib/short-input.js');
const { reference } = require('../shared/reference.js');
const { Random, seed } = require('../shared/random.js');

// The backend's functions are read once, when the entry wraps them: counted
// from before that, every call that reaches the backend shows.
const reached = [];
for (const name of ['crc32', 'crc32c']) {
  const own = backend[name];
  backend[name] = (input, state) => {
    reached.push({ name, length: input.length, state });
    return own(input, state);
  };
}
const entry = await import('../../lib/web/browser.mjs');
const { bytes: byteLimit, string: stringLimit } = LIMITS.wasm;
const rng = new Random('browser entry');

test('views under the byte limit stay in JavaScript, from it up go to the backend', () => {
  const memory = rng.bytes(4096);
  const lengths = [0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, byteLimit - 1, byteLimit, byteLimit + 1, 1000];
  for (const length of lengths) {
    const offset = rng.below(16);
    const view = memory.subarray(offset, offset + length);
    for (const state of [undefined, 0x89abcdef, -1, 2 ** 32 + 7]) {
      for (const name of ['crc32', 'crc32c']) {
        reached.length = 0;
        const where = `${name}, ${length} bytes, state ${state}, seed ${seed}`;
        assert.equal(entry[name](view, state), reference[name](view, (state ?? 0) >>> 0), where);
        const want = length < byteLimit ? [] : [{ name, length, state: (state ?? 0) >>> 0 }];
        assert.deepEqual(reached, want, where);
      }
    }
  }
});

test('strings under the unit limit stay in JavaScript, from it up go to the backend whole', () => {
  const chars = ['a', '\u00e9', '\u20ac', '\u{1f600}', '\ud800', '\udfff'];
  for (const units of [0, 1, stringLimit - 2, stringLimit - 1, stringLimit, stringLimit + 1, 500]) {
    let text = '';
    while (text.length < units) text += rng.pick(chars);
    // A pair that would pass the limit ends one unit short of it instead.
    if (text.length > units) text = text.slice(0, -2) + 'z';
    const bytes = new TextEncoder().encode(text);
    for (const name of ['crc32', 'crc32c']) {
      reached.length = 0;
      const where = `${name}, ${text.length} units, seed ${seed}`;
      assert.equal(entry[name](text, 11), reference[name](bytes, 11), where);
      const want = text.length < stringLimit ? [] : [{ name, length: text.length, state: 11 }];
      assert.deepEqual(reached, want, where);
    }
  }
});

test('a state that is not a number reaches the backend as given, and is refused there', () => {
  for (const input of ['x', new Uint8Array(3)]) {
    reached.length = 0;
    assert.throws(() => entry.crc32c(input, '5'), { code: 'NumberExpected' });
    assert.deepEqual(reached, [{ name: 'crc32c', length: input.length, state: '5' }]);
  }
  assert.deepEqual([entry.crc32.name, entry.crc32c.name, entry.crc32.length], ['crc32', 'crc32c', 0]);
  assert.equal(entry.default.crc32, entry.crc32);
});
