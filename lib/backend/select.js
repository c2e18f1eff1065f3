'use strict';
// Which backend the package entry gives. HWCRC_BACKEND decides:
//   native  the native module, or its HWCRC_NO_BINARY Error
//   wasm    the WebAssembly fallback, or its HWCRC_NO_WASM Error
//   unset   the native module where a binary fits and loads, the fallback
//           otherwise, without an error; with one process warning
//           (HWCRC_FALLBACK) where a binary was expected but none loaded
// The choice is made once, by the first require, and kept.
const { env } = require('./host.js');
const { findNative } = require('./native.js');

const NATIVE_INFO = Object.freeze({ name: 'native', simd: false });

function native() {
  const { exports, file } = findNative();
  return { exports, info: NATIVE_INFO, file };
}

function fallbackWarning(nativeError) {
  const lines = ['hwcrc: no native binary loaded, so the WebAssembly backend runs (slower on large inputs). Tried:'];
  for (const { file, reason } of nativeError.tried) lines.push(`  ${file}: ${reason}`);
  process.emitWarning(lines.join('\n'), { code: 'HWCRC_FALLBACK' });
}

function choose(wanted) {
  if (wanted === 'native') return native();
  if (wanted === 'wasm') return require('./wasm.js').loadWasm();
  if (wanted !== undefined && wanted !== '') {
    const error = new Error(`hwcrc: HWCRC_BACKEND must be "native" or "wasm", or unset; it is ${JSON.stringify(wanted)}`);
    error.code = 'HWCRC_BAD_BACKEND';
    throw error;
  }
  let nativeError;
  try {
    return native();
  } catch (error) {
    if (error.code !== 'HWCRC_NO_BINARY') throw error;
    nativeError = error;
  }
  let fallback;
  try {
    fallback = require('./wasm.js').loadWasm();
  } catch (error) {
    // Bundled, both end with the same advice: it is given once, last.
    const advice = error.message.indexOf(' hwcrc is bundled: ');
    const own = advice > 0 && nativeError.message.endsWith(error.message.slice(advice + 1)) ? error.message.slice(0, advice - 1) : error.message;
    error.message = `${own} (and there is no native module to use instead: ${nativeError.message})`;
    throw error;
  }
  if (nativeError.expected) fallbackWarning(nativeError);
  return fallback;
}

let chosen;
// { exports, info, file }: file is the native binary loaded, absent for
// WebAssembly.
function selected() {
  if (chosen === undefined) chosen = choose(env('HWCRC_BACKEND'));
  return chosen;
}

module.exports = { selected };
