// `hwcrc/backend` in a browser: always the WebAssembly backend.
import { info } from '../../wasm/instance.browser.mjs';

export default info;
