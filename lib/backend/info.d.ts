/** Which backend `require('hwcrc')` (or the browser entry) runs on. */
declare const backend: {
  /** "native": the Node-API module; "wasm": the WebAssembly fallback. */
  readonly name: 'native' | 'wasm';
  /** Whether the WebAssembly backend runs its SIMD128 build; false for native. */
  readonly simd: boolean;
};
export = backend;
