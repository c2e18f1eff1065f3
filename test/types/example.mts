// Typed use of the package from ESM: named and default imports.
import hwcrc, { crc32, crc32c } from 'hwcrc';
import { createHash } from 'hwcrc/hash';
import { crc32cCombine } from 'hwcrc/combine';
import backend from 'hwcrc/backend';

const a: number = crc32('a') ^ crc32c('b') ^ hwcrc.crc32('c') ^ hwcrc.crc32c(new Uint8Array(1));
const b: string = createHash('crc32c').update('body').digest('base64');
const c: number = crc32cCombine(a, a, 10);
const d: boolean = backend.name === 'wasm' && backend.simd;
// @ts-expect-error: the default export holds only the two functions
hwcrc.crc64('x');

export { a, b, c, d };
