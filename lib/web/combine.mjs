// `hwcrc/combine` for browsers and edge runtimes, as an ES module: the same
// code as in Node.js, which uses no Node.js API.
import combine from '../extras/combine.js';

export const { crc32Combine, crc32cCombine } = combine;
