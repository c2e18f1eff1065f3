import type { crc32 as Crc32, crc32c as Crc32c } from './index.js';

export declare const crc32: typeof Crc32;
export declare const crc32c: typeof Crc32c;

/** The module's own exports object, the same one `require('hwcrc')` gives. */
declare const hwcrc: { readonly crc32: typeof Crc32; readonly crc32c: typeof Crc32c };
export default hwcrc;
