'use strict';
// Whether this runtime has WebAssembly at all. Without it (Node.js or V8
// under --jitless, hardened browser modes) no build can load, and the error
// says so rather than blaming the build.

function requireWebAssembly() {
  if (typeof WebAssembly === 'object' && WebAssembly !== null && typeof WebAssembly.Instance === 'function') return;
  const error = new Error('hwcrc: WebAssembly is not available in this runtime');
  error.code = 'HWCRC_NO_WEBASSEMBLY';
  throw error;
}

module.exports = { requireWebAssembly };
