'use strict';
// require('hwcrc/backend'): which backend `require('hwcrc')` gives, as
// { name: 'native' | 'wasm', simd }, where simd says whether the WebAssembly
// backend runs its SIMD128 build (always false for native).
module.exports = require('./select.js').selected().info;
