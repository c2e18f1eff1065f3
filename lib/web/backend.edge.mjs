// `hwcrc/backend` in workerd and its kin: always the WebAssembly backend.
import { info } from './edge.mjs';

export default info;
