// The browser entry (the `browser` export condition): the WebAssembly
// backend behind the short-input layer, as in Node.js, with the build
// embedded in the module it imports, so neither Node.js nor a fetch of a
// separate file is needed. The module waits for the instance at load
// (top-level await); the functions are synchronous.
import { backend, info } from '../../wasm/instance.browser.mjs';
import { withShortInputs, LIMITS } from '../../wasm/core.mjs';

const functions = withShortInputs(backend, LIMITS[info.name]);
export const crc32 = functions.crc32;
export const crc32c = functions.crc32c;
export default functions;
