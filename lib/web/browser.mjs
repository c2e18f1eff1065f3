// The browser entry (the `browser` export condition): the WebAssembly
// backend, with the build embedded in the module it imports, so neither
// Node.js nor a fetch of a separate file is needed. The module waits for the
// instance at load (top-level await); the functions are synchronous.
import { backend } from '../../wasm/instance.browser.mjs';

export const crc32 = backend.crc32;
export const crc32c = backend.crc32c;
export default backend;
