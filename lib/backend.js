'use strict';
// Which backend the package entry gives. HWCRC_BACKEND decides:
//   native  the native module, or its HWCRC_NO_BINARY Error
//   wasm    the WebAssembly fallback, or its HWCRC_NO_WASM Error
//   unset   the native module where a binary fits and loads, the fallback
//           otherwise, without an error
// The choice is made once, by the first require, and kept.
const { loadNative } = require('./native.js');

const NATIVE_INFO = Object.freeze({ name: 'native', simd: false });

function choose(wanted) {
  if (wanted === 'native') return { exports: loadNative(), info: NATIVE_INFO };
  if (wanted === 'wasm') return require('./wasm.js').loadWasm();
  if (wanted !== undefined && wanted !== '') {
    const error = new Error(`hwcrc: HWCRC_BACKEND must be "native" or "wasm", or unset; it is ${JSON.stringify(wanted)}`);
    error.code = 'HWCRC_BAD_BACKEND';
    throw error;
  }
  let nativeError;
  try {
    return { exports: loadNative(), info: NATIVE_INFO };
  } catch (error) {
    if (error.code !== 'HWCRC_NO_BINARY') throw error;
    nativeError = error;
  }
  try {
    return require('./wasm.js').loadWasm();
  } catch (error) {
    error.message = `${error.message} (and there is no native module to use instead: ${nativeError.message})`;
    throw error;
  }
}

let chosen;
function selected() {
  if (chosen === undefined) chosen = choose(process.env.HWCRC_BACKEND);
  return chosen;
}

module.exports = { selected };
