'use strict';
// Neither backend, nor the JavaScript in front of them, uses anything a
// caller can change: not the global Error (replaced, or set to undefined),
// not a property inherited from a polluted Object.prototype, before the
// package loads or after. Each case runs in a fresh Node.js on each backend,
// and the WebAssembly backend must behave exactly as the native module does.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { reference } = require('../shared/reference.js');

const root = path.resolve(__dirname, '../..');

// Every key an option, a limit or a result object of the package could be
// read through, as an accessor on Object.prototype that logs each use. Its
// getter returns an object whose valueOf logs too, so a value compared in a
// call would show; its setter makes an own property, as assignment would.
const probe = `
const [when, errorCase, rootDir] = process.argv.slice(1);
const log = [];
function pollute() {
  for (const key of ['simd', 'smallBytes', 'smallString', 'bytes', 'string', 'read', 'written', 'cause', 'code']) {
    Object.defineProperty(Object.prototype, key, {
      __proto__: null,
      configurable: true,
      get() {
        log.push('get ' + key);
        return { valueOf: () => (log.push('valueOf ' + key), 1) };
      },
      set(value) {
        log.push('set ' + key);
        Object.defineProperty(this, key, { __proto__: null, value, writable: true, enumerable: true, configurable: true });
      },
    });
  }
  globalThis.Error = errorCase === 'undefined' ? undefined : function Error(message) { this.message = 'not the real one: ' + message; };
}
const { getPrototypeOf, hasOwn } = Object;
const ErrorPrototype = getPrototypeOf(getPrototypeOf(new TypeError()));
if (when === 'before') pollute();
const { crc32, crc32c } = require(rootDir);
if (when === 'after') pollute();
log.push('loaded');
const bytes = new Uint8Array(6000);
for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 131 + 7) & 0xff;
const results = [];
for (const fn of [crc32, crc32c]) {
  for (const n of [0, 5, 16, 63, 64, 65, 200, 6000]) results.push(fn(bytes.subarray(3, 3 + n - 3 * (n > 5997)), 0x1234));
  for (const s of ['abc\\u00e9\\ud800', 'x\\u20ac\\ud83d\\ude00'.repeat(40), 'y'.repeat(70000) + '\\u00e9']) results.push(fn(s));
}
const refusals = [];
for (const args of [[5], [bytes, 'x'], [], ['short', 1n], [new Uint16Array(2), Symbol('s')]]) {
  try {
    crc32c(...args);
    refusals.push('no error');
  } catch (e) {
    refusals.push({ intrinsic: getPrototypeOf(e) === ErrorPrototype, ownCode: hasOwn(e, 'code'), code: e.code, message: e.message });
  }
}
// Made before process.stdout is first touched: that loads Node's streams,
// which read some of these keys themselves.
const report = JSON.stringify({ results, refusals, log });
process.stdout.write(report);
`;

function run(backend, when, errorCase) {
  const child = spawnSync(process.execPath, ['-e', probe, when, errorCase, root], {
    encoding: 'utf8',
    env: { ...process.env, HWCRC_BACKEND: backend },
  });
  assert.equal(child.status, 0, `${backend}, ${when}, Error ${errorCase}: ${child.stderr}`);
  return JSON.parse(child.stdout);
}

function expectedResults() {
  const bytes = new Uint8Array(6000);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 131 + 7) & 0xff;
  const results = [];
  for (const kind of ['crc32', 'crc32c']) {
    for (const n of [0, 5, 16, 63, 64, 65, 200, 6000]) {
      results.push(reference[kind](bytes.subarray(3, 3 + n - 3 * (n > 5997)), 0x1234));
    }
    for (const s of ['abc\u00e9\ud800', 'x\u20ac\ud83d\ude00'.repeat(40), 'y'.repeat(70000) + '\u00e9']) {
      results.push(reference[kind](Buffer.from(s, 'utf8'), 0));
    }
  }
  return results;
}

const nativeLoads = spawnSync(process.execPath, ['-e', `require(${JSON.stringify(root)})`], {
  env: { ...process.env, HWCRC_BACKEND: 'native' },
}).status === 0;

test('a polluted Object.prototype and a replaced Error change nothing, before the load or after', () => {
  const want = expectedResults();
  const input = 'Value is none of these types `Uint8Array`, `string`, ';
  const state = (type) => `Failed to convert napi value ${type} into type \`unsigned 32-bit integer\``;
  const wantRefusals = [
    ['InvalidArg', input],
    ['NumberExpected', state('String')],
    ['InvalidArg', input],
    ['NumberExpected', state('Unknown')],
    ['InvalidArg', input],
  ].map(([code, message]) => ({ intrinsic: true, ownCode: true, code, message }));
  for (const when of ['before', 'after']) {
    for (const errorCase of ['replaced', 'undefined']) {
      const reports = {};
      for (const backend of nativeLoads ? ['native', 'wasm'] : ['wasm']) {
        const where = `${backend}, polluted ${when} the load, Error ${errorCase}`;
        const report = run(backend, when, errorCase);
        assert.deepEqual(report.results, want, `${where}: checksums`);
        assert.deepEqual(report.refusals, wantRefusals, `${where}: refusals`);
        // Nothing is read through the prototype during a call; the one
        // use is the refusal's code, assigned as Node-API assigns it.
        const during = report.log.slice(report.log.indexOf('loaded') + 1);
        assert.deepEqual(
          during.filter((entry) => entry !== 'set code'),
          [],
          `${where}: the prototype was used in a call`,
        );
        // While loading, Node.js itself reads some of these keys (its
        // streams, say); the package's own options and limits are not read.
        const atLoad = report.log.slice(0, report.log.indexOf('loaded'));
        const options = /^(get|valueOf) (simd|smallBytes|smallString|bytes|string)$/;
        assert.deepEqual(atLoad.filter((entry) => options.test(entry)), [], `${where}: options read from the prototype`);
        reports[backend] = { results: report.results, refusals: report.refusals, during };
      }
      if (reports.native) {
        assert.deepEqual(reports.wasm, reports.native, `polluted ${when} the load, Error ${errorCase}: wasm and native differ`);
      }
    }
  }
});
