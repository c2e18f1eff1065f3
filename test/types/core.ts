// The two functions and combining, with no @types/node anywhere in the
// project: these declarations must stand on the language's own types.
import { crc32, crc32c } from 'hwcrc';
import { crc32cCombine } from 'hwcrc/combine';

const bytes = new Uint8Array([98, 111, 100, 121]);
const whole: number = crc32cCombine(crc32c(bytes), crc32c('tail'), 4) ^ crc32('x', null);
// @ts-expect-error: a string state is refused
crc32('x', '1');

export { whole };
