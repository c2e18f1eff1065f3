// The edge entry (the `workerd` export condition): the WebAssembly backend,
// behind the short-input layer as in Node.js, for runtimes that refuse to
// compile WebAssembly from bytes and take it only as a module file shipped
// beside the code, as Cloudflare Workers do. The
// bundler copies the build the import names (esbuild's copy loader, or the
// runtime's own rules for `.wasm`), and the import gives a compiled
// WebAssembly.Module. Only the build this runtime validates is imported.
import { createBackend, simdSupported, wasmError, requireWebAssembly, withShortInputs, LIMITS } from '../../wasm/core.mjs';

requireWebAssembly();
const simd = simdSupported();

async function instantiate() {
  let module;
  try {
    module = (simd ? await import('../../wasm/hwcrc.simd.wasm') : await import('../../wasm/hwcrc.wasm')).default;
    if (!(module instanceof WebAssembly.Module)) {
      throw new TypeError(`the import gave ${module === null ? 'null' : typeof module}, not a WebAssembly.Module`);
    }
    return await WebAssembly.instantiate(module, {});
  } catch (cause) {
    const file = simd ? 'hwcrc.simd.wasm' : 'hwcrc.wasm';
    const error = wasmError(`${file} is missing or does not load here (${cause && cause.message})`);
    Object.defineProperty(error, 'cause', { value: cause, writable: true, configurable: true });
    throw error;
  }
}

const instance = await instantiate();
export const backend = createBackend(instance.exports);
export const info = Object.freeze({ name: 'wasm', simd });
const functions = withShortInputs(backend, LIMITS[info.name]);
export const crc32 = functions.crc32;
export const crc32c = functions.crc32c;
export default functions;
