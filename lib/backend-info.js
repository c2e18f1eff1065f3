'use strict';
// require('hwcrc/backend'): which backend `require('hwcrc')` gives, as
// { name: 'native' } or { name: 'wasm' }.
module.exports = require('./backend.js').selected().info;
