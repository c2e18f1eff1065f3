'use strict';
// require('hwcrc/backend'): which backend `require('hwcrc')` gives, as
// { name: 'native' | 'wasm', simd }, where simd says whether the WebAssembly
// backend runs its SIMD128 build (always false for native).
const { info } = require('./select.js').selected();

module.exports = info;
// Never run: the names Node.js's ESM view of this module reads statically,
// so that `import { name, simd } from 'hwcrc/backend'` works as the types
// say it does.
const { name, simd } = info;
// eslint-disable-next-line no-constant-binary-expression -- the static form Node.js reads
0 && (module.exports = { name, simd });
