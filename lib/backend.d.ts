/** Which backend `require('hwcrc')` (or the browser entry) runs on. */
declare const backend: {
  /** "native": the Node-API module; "wasm": the WebAssembly fallback. */
  readonly name: 'native' | 'wasm';
};
export = backend;
